// Area-tree fixtures: a small XML form of a formatter's settings and pages.
//
//   <document>
//     <settings watermark="..." bold-ratio="3" encoding="utf-16" eol="lf" .../>
//     <page-viewport id="p" rect="0 0 595 842" bleed="top right bottom left" paper-offset="...">
//       <block id="b" rect="l t r b" padding="l t r b" border-rect="l t r b" visibility="hidden">
//         <border top="1pt solid red" right="..." radius0="5 5" diagonal2="1pt solid blue"/>
//         <shadow x="4" y="4" blur="2" spread="1" color="black"/>
//         <background color="yellow" image="x.png" clip="..." origin="..." image-width="30"
//                     image-height="30" position-h="0" position-v="0" repeat="repeat-x"/>
//         <decoration underline="solid black" underline-position="auto"/>
//         <leader pattern="rule" rule-style="dotted"/>
//         <text rect="..." align="x y" ipd="..." text-width="...">text</text>
//       </block>
//     </page-viewport>
//   </document>
//
// Any element name is an area kind; rect sets all three rectangles unless
// padding or border-rect are given. Attributes the loader does not know become
// the area's traits (parsed as values: lengths, colours, names). Images are
// loaded relative to the fixture's folder; one that cannot be loaded becomes the
// loader's placeholder and its error goes to the formatter.
#pragma once
#include <string>

#include "corelib/qxobject.h"
#include "layengine/formatter.h"

namespace drawout_test {

// Most areas one fixture may hold, and most levels of nesting.
constexpr int kMaxFixtureAreas = 200000;

// Throws QXError when the XML is unreadable or no document.
QXCommonNS::QXPtr<QelEngine::Formatter> loadFixtureFile(const std::string& path);
QXCommonNS::QXPtr<QelEngine::Formatter> loadFixtureText(const std::string& xml, const std::string& baseFolder);

}  // namespace drawout_test
