// The main menu: title, rule, ten lines and Quit over the background.
#pragma once

void DrawMainMenu();
void RunMainMenu();
