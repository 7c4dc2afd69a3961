// Ids of the document's commands, as the menus, command bars and keys send
// them. The Format menu's commands keep their numbers in FormatCommandIds.
#pragma once
#include <cstdint>

namespace cmdid {

// Edit.
inline constexpr uint32_t kUndo = 57643;
inline constexpr uint32_t kRedo = 57644;
inline constexpr uint32_t kSetAsDefault = 32834;
inline constexpr uint32_t kSelectNext = 32912;
inline constexpr uint32_t kSelectPrevious = 32936;
inline constexpr uint32_t kShowObjectNames = 32842;
inline constexpr uint32_t kShowMergeOrder = 32930;

// Arrangement.
inline constexpr uint32_t kAlignLeft = 32859;
inline constexpr uint32_t kAlignRight = 32860;
inline constexpr uint32_t kAlignTop = 32861;
inline constexpr uint32_t kAlignBottom = 32862;
inline constexpr uint32_t kNudgeUp = 32908;
inline constexpr uint32_t kNudgeDown = 32909;
inline constexpr uint32_t kNudgeLeft = 32910;
inline constexpr uint32_t kNudgeRight = 32911;
inline constexpr uint32_t kBringToFront = 32925;
inline constexpr uint32_t kSendToBack = 32926;
inline constexpr uint32_t kGroup = 33092;
inline constexpr uint32_t kDistributeVertically = 33110;
inline constexpr uint32_t kDistributeHorizontally = 33111;

// Layers.
inline constexpr uint32_t kAddLayer = 33545;
inline constexpr uint32_t kDeleteLayer = 33546;

// Insert and view modes.
inline constexpr uint32_t kSelectMode = 32893;
inline constexpr uint32_t kHandMode = 32807;
inline constexpr uint32_t kMarqueeZoom = 33118;
inline constexpr uint32_t kTextSelection = 33119;
inline constexpr uint32_t kTextBoxByClick = 32950;
inline constexpr uint32_t kTextBoxSplit = 21005;
inline constexpr uint32_t kTextBoxRange = 32867;
inline constexpr uint32_t kRectangle = 32847;
inline constexpr uint32_t kCorrectionTape = 32848;
inline constexpr uint32_t kEllipse = 32849;
inline constexpr uint32_t kLine = 32850;
inline constexpr uint32_t kFreeCurve = 32851;
inline constexpr uint32_t kCheckMark = 32852;
inline constexpr uint32_t kFieldBoxByClick = 32948;
inline constexpr uint32_t kFieldBox = 32871;
inline constexpr uint32_t kFieldBoxSplit = 21006;
inline constexpr uint32_t kFieldBoxRange = 32872;
inline constexpr uint32_t kFieldTableByClick = 32949;
inline constexpr uint32_t kFieldTable = 32876;
inline constexpr uint32_t kFieldTableSplit = 21007;
inline constexpr uint32_t kFieldTableRange = 32877;
inline constexpr uint32_t kPolyline = 33093;
inline constexpr uint32_t kConnector = 33538;
inline constexpr uint32_t kHighlight = 33124;
inline constexpr uint32_t kUnderline = 33122;
inline constexpr uint32_t kStrikeout = 33123;
inline constexpr uint32_t kImageTrimming = 33090;
// Pen-tablet ink in the page view.
inline constexpr uint32_t kInkTool = 33140;
// Vertex editing of curves, polylines and connectors; the page view adds and
// deletes vertices.
inline constexpr uint32_t kVertexEdit = 33130;
inline constexpr uint32_t kAddVertex = 33652;
inline constexpr uint32_t kDeleteVertex = 33653;
// The five check-mark shapes: check, circle, cross, triangle, double circle.
inline constexpr uint32_t kCheckMarkShapeFirst = 33687;

// Objects made from the page's layout, over the whole page.
inline constexpr uint32_t kLayoutTextBoxes = 32868;
inline constexpr uint32_t kLayoutFieldBoxes = 32873;
inline constexpr uint32_t kLayoutFieldTables = 32878;

// Saving and PDF output.
inline constexpr uint32_t kFileSave = 57603;
inline constexpr uint32_t kFileSaveAs = 57604;
inline constexpr uint32_t kPdfOutput = 32913;
inline constexpr uint32_t kPdfOutputSettings = 32916;

// Merge data: the data file read again and the fields filled anew.
inline constexpr uint32_t kRecalculate = 32951;

}  // namespace cmdid
