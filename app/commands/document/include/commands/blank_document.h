// New documents made of blank pages and their untitled names.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

class CPenwickDoc;

// A PDF of count blank pages of width x height points at path, with the
// program's PDF output settings; false when it was not written.
bool WriteBlankPdf(const icu::UnicodeString& path, int32_t count, float width, float height);

// Replaces the document by a new untitled one whose paper is count blank
// pages of width x height points. False (the open error shown) when the paper
// could not be made or opened: the caller then closes the document.
bool NewBlankDocument(CPenwickDoc& doc, int32_t count, float width, float height);

// Names a new document "名称未設定 N" in the default folder (the user's
// documents folder when that is none); N counts up from 1 in each run.
void SetUntitledPathName(CPenwickDoc& doc, const icu::UnicodeString& defaultFolder = icu::UnicodeString());
