// The built-in section table: the articles of each of the seven sections,
// in menu order. Its own file, so that the tools that write an issue's
// other editions share it with the reader.
#include "program/content/article_index.h"

const uint8_t SectionTable[kSectionCount][kSectionItems] = {
    {7, 9, 11, 15},
    {2, 3, 4, 14, 20, 21, 25, 26, 29, 30, 31, 34, 38, 39, 43, 44, 45, 52, 53, 55, 22, 54, 66},
    {8, 27, 32, 35, 40, 46, 56},
    {23, 28, 33, 37, 42, 48, 59},
    {12, 58, 61, 63},
    {1, 5, 10, 13, 18, 24, 36, 41, 47, 57, 49, 60, 62, 65},
    {16, 17, 19, 64},
};

uint8_t SectionItemCount(uint8_t section) {
  uint8_t count = 0;
  while (count < kSectionItems && SectionTable[section - 1][count] != 0) count++;
  return count;
}
