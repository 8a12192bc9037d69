// A section's menu, written as the line-record file ~menu~.tmp and described
// by record 0 of the article index.
#pragma once
#include <cstdint>
#include "program/content/counted_string.h"

extern const char kMenuFileName[];

void BuildSectionMenu(int16_t section, int16_t itemCount, const CountedString& sectionName);
