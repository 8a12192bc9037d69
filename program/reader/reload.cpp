/*
 * Reads a replaced issue again and advances the counter by which open views notice it.
 */
#include "program/reader/reload.h"

#include "pc/dos.h"
#include "program/cache/screen_cache.h"
#include "program/content/article_index.h"
#include "program/content/issue_layout.h"
#include "program/graphics/picture.h"
#include "program/input/pointer.h"

uint16_t IssueGeneration = 0;

void ResetReloadState() { IssueGeneration = 0; }

bool ReloadIssueIfReplaced() {
  if (!DosIssueReplaced()) return false;
  LoadIssueLayout();
  LoadArticleIndex();
  // Erasing before the load and drawing after it makes the saved pixels come from the new picture.
  ErasePointer();
  LoadPicture(1, CacheBank, CacheBottomStrip);
  DrawPointer();
  IssueGeneration = static_cast<uint16_t>(IssueGeneration + 1);
  return true;
}
