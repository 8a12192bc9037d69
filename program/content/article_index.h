// The article index (quillmar.dt0) and the built-in section table.
#pragma once
#include <cstdint>
#include "program/content/counted_string.h"

// Issue 1's articles; an issue with a layout file may hold up to 255 (an
// article number is a byte).
constexpr int kArticleCount = 66;
constexpr int kMaxArticles = 255;
constexpr int kSectionCount = 7;
constexpr int kSectionItems = 23;

// The labels an index line carries before its text.
constexpr int kTitleLabelLength = 7;   // "Title: "
constexpr int kAuthorLabelLength = 8;  // "Author: "

struct ArticleRecord {
  CountedString title{};
  CountedString author{};
  int16_t firstLine = 0;
  int16_t endLine = 0;
};

// Records 1 to the layout's article count are the articles; record 0
// describes the section menu written last.
extern ArticleRecord ArticleIndex[kMaxArticles + 1];

// Puts this folder's program-wide state (the index, the layout, the fatal
// stop's flag) back to its load-time value, for another run in the same process.
void ResetContentState();

// Entry [s - 1][k - 1] is the article of item k of section s; 0 past the
// section's item count.
extern const uint8_t SectionTable[kSectionCount][kSectionItems];
// The number of items of section s (1 to 7): its entries before the first 0.
uint8_t SectionItemCount(uint8_t section);

// Fills records 1 to the layout's article count (66 for the built-in one)
// from quillmar.dt0 in the current directory.
void LoadArticleIndex();
