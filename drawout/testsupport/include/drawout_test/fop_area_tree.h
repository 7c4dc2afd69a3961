// FOP's area-tree XML (`fop -at`) read into the formatter kit's areas, for
// realistic pages: pages, regions, blocks and block containers with their
// borders and backgrounds, lines, text areas (font, size, colour, baseline,
// word-space adjustment), rule leaders and inline images. Positions follow the
// tree's own stacking (millipoints, relative to each region's origin) and end
// up as page coordinates in points. Links (internal-link, external-link) and
// their targets (prod-id) become the areas' links and ids.
//
// Not read: rotated regions and block containers (an error), bidi levels and
// vertical progression, letter-space adjustments, foreign objects.
#pragma once
#include <string>
#include <vector>

#include "corelib/qxobject.h"
#include "layengine/formatter.h"

namespace drawout_test {

// Most levels of element nesting the reader follows.
constexpr int kMaxFopTreeDepth = 256;

// Throws QXError when the XML is unreadable, is no area tree, nests deeper than
// kMaxFopTreeDepth, holds more than kMaxFixtureAreas areas or a rotated region.
// Images are read from under the base folder only (relative names without
// ".."); any other becomes the broken image with an error for the formatter.
QXCommonNS::QXPtr<QelEngine::Formatter> loadFopAreaTreeFile(const std::string& path);
QXCommonNS::QXPtr<QelEngine::Formatter> loadFopAreaTreeText(const std::string& xml, const std::string& baseFolder);

// The text of each page's text areas, words separated by one blank, in tree order.
std::vector<std::string> fopPageTexts(QelEngine::Formatter* f);

}  // namespace drawout_test
