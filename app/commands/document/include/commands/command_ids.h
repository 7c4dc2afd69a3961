// Ids of the document's commands, as the menus, command bars and keys send
// them (and stored settings keep them), with the menu text where the name
// alone does not tell it. A range is named by its first and last id.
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

// File.
inline constexpr uint32_t kFileClose = 57602;
inline constexpr uint32_t kFilePrint = 57607;
inline constexpr uint32_t kFilePrintDirect = 57608;  // printing without the print dialog
inline constexpr uint32_t kFilePrintPreview = 57609;
inline constexpr uint32_t kReplacePaper = 32902;   // "用紙PDFの差し替え"
inline constexpr uint32_t kSavePaperFile = 33120;  // "用紙PDFを取り出す"
inline constexpr uint32_t kHeaderFooterSetting = 33548;
inline constexpr uint32_t kInsertBlankPages = 33642;
inline constexpr uint32_t kInsertPageCopies = 33643;
// The page view's delete ("削除"), which the object list passes on.
inline constexpr uint32_t kDelete = 32907;

// Pages turned: "右90度", "180度", "左90度".
inline constexpr uint32_t kRotateRight = 32786;
inline constexpr uint32_t kRotate180 = 32787;
inline constexpr uint32_t kRotateLeft = 32788;

// Data tray and pictures.
inline constexpr uint32_t kShowDataTray = 32901;
inline constexpr uint32_t kRegisterDataTray = 33085;   // "データトレー登録"
inline constexpr uint32_t kImageFromDataTray = 33081;  // "データトレーから" of the image menu
inline constexpr uint32_t kSealFromDataTray = 33082;   // "データトレーから" of the seal menu
inline constexpr uint32_t kImageFromFile = 33083;      // "ファイルから"
inline constexpr uint32_t kDesignSeal = 33084;         // "作成" of the seal menu
inline constexpr uint32_t kSealButton = 21009;         // "印影" of the objects bar
// The quick-insert commands of the data tray's entries on the context menu.
inline constexpr uint32_t kQuickInsertFirst = 33020;
inline constexpr uint32_t kQuickInsertLast = 33049;
// The image buttons ("画像") of the objects bar.
inline constexpr uint32_t kImageButton = 21010;
inline constexpr uint32_t kImageButtonSplit = 21011;

// Format: lines, fills and arrows.
inline constexpr uint32_t kObjectProperties = 33052;
inline constexpr uint32_t kFillColor = 32956;
inline constexpr uint32_t kLineColor = 32957;
inline constexpr uint32_t kFillOpacity = 33121;
// Line widths "極細" to "カスタム", widths 0 to 5.
inline constexpr uint32_t kLineWidthFirst = 33100;
inline constexpr uint32_t kLineWidthLast = 33105;
// Line styles "実線" to "破線".
inline constexpr uint32_t kLineStyleFirst = 32962;
inline constexpr uint32_t kLineStyleLast = 32964;
inline constexpr uint32_t kSingleLine = 32965;
inline constexpr uint32_t kDoubleLine = 32966;
// Arrow directions "なし" to "両側".
inline constexpr uint32_t kArrowDirectionFirst = 32967;
inline constexpr uint32_t kArrowDirectionLast = 32970;
// Arrow heads "なし" to "スラッシュ", at the start and at the end.
inline constexpr uint32_t kStartArrowFirst = 33150;
inline constexpr uint32_t kStartArrowLast = 33159;
inline constexpr uint32_t kEndArrowFirst = 33160;
inline constexpr uint32_t kEndArrowLast = 33169;
inline constexpr uint32_t kCloseArea = 33098;  // "領域を閉じる"
inline constexpr uint32_t kFixAspectRatio = 33077;
inline constexpr uint32_t kShowImageFile = 33086;  // "画像ファイルを表示" of field boxes
inline constexpr uint32_t kAutoFontSize = 33091;
inline constexpr uint32_t kCheckStretch = 33692;  // "ストレッチする"
// Check-mark types "レ チェック" to "◎ ２重マル".
inline constexpr uint32_t kCheckMarkTypeFirst = 33700;
inline constexpr uint32_t kCheckMarkTypeLast = 33704;
// The custom line width's unit ("ポイント", "ミリ") and its dialog.
inline constexpr uint32_t kLineWidthUnitPoint = 33705;
inline constexpr uint32_t kLineWidthUnitMm = 33706;
inline constexpr uint32_t kCustomLineWidth = 33707;
// Diagonals of rectangles "なし" to "クロス".
inline constexpr uint32_t kDiagonalFirst = 33708;
inline constexpr uint32_t kDiagonalLast = 33711;
inline constexpr uint32_t kUnlockAll = 33543;

// Format: text.
inline constexpr uint32_t kDisplayFormat = 32973;  // "表示形式"
inline constexpr uint32_t kFormula = 32974;        // "式"
inline constexpr uint32_t kVerticalText = 32975;
inline constexpr uint32_t kReversedText = 33063;  // "反転"
inline constexpr uint32_t kSideMargins = 32986;   // "左右余白"
inline constexpr uint32_t kTopBottomMargins = 32987;  // "上下余白"
inline constexpr uint32_t kColumnGrid = 32988;    // "桁割"
inline constexpr uint32_t kRowGrid = 32989;       // "行割"
// Horizontal alignment: left, centre, right, "両端揃え", "均等割り付け".
inline constexpr uint32_t kAlignTextLeft = 32976;
inline constexpr uint32_t kAlignTextCenter = 32977;
inline constexpr uint32_t kAlignTextRight = 32978;
inline constexpr uint32_t kAlignTextJustify = 32979;
inline constexpr uint32_t kAlignTextDistribute = 32980;
// Vertical alignment: top, middle, bottom, "両端揃え", "均等割り付け".
inline constexpr uint32_t kAlignTextTop = 32981;
inline constexpr uint32_t kAlignTextMiddle = 32982;
inline constexpr uint32_t kAlignTextBottom = 32983;
inline constexpr uint32_t kAlignTextVerticalJustify = 32984;
inline constexpr uint32_t kAlignTextVerticalDistribute = 32985;

// Format: output, lock, sizes and tables.
inline constexpr uint32_t kNoOutput = 33072;     // "出力しない"
inline constexpr uint32_t kOutputPages = 33074;  // "他ページ出力"
inline constexpr uint32_t kLock = 33112;
inline constexpr uint32_t kMatchWidth = 33056;
inline constexpr uint32_t kMatchHeight = 33057;
inline constexpr uint32_t kMatchSize = 33058;
inline constexpr uint32_t kScaleWidth = 33075;   // "幅..."
inline constexpr uint32_t kScaleHeight = 33076;  // "高さ..."
inline constexpr uint32_t kTableRows = 32995;    // "行数"
inline constexpr uint32_t kTableColumns = 32996;  // "列数"
inline constexpr uint32_t kSplitRow = 33079;     // "行の分割"
inline constexpr uint32_t kSplitColumn = 33080;  // "列の分割"

// Format: merge data.
inline constexpr uint32_t kLoadMergeData = 32990;
inline constexpr uint32_t kClearMergeData = 32991;
inline constexpr uint32_t kSheetNumber = 32992;        // "シート番号"
inline constexpr uint32_t kMergeOrderByNumber = 32993;  // "数値で指定"
inline constexpr uint32_t kRepeatOnOutput = 32994;     // "出力時繰り返し"
inline constexpr uint32_t kMergeDataSettings = 33087;  // "差込データ詳細設定"
inline constexpr uint32_t kMergeOrderByClicks = 33078;  // "クリックで指定"
inline constexpr uint32_t kMergeAllPages = 33713;      // "全ページ差込"

// Format: position, size and trimming.
inline constexpr uint32_t kPositionAndSize = 33117;
inline constexpr uint32_t kTrimmingRange = 33139;

// The object list pane's bar and menus.
inline constexpr uint32_t kObjectListTypes = 267;  // "種類": every type at once
// The type menu: "すべてを表示", then one item a type.
inline constexpr uint32_t kObjectListAllTypes = 33600;
inline constexpr uint32_t kObjectListTextBoxes = 33601;
inline constexpr uint32_t kObjectListRectangles = 33602;
inline constexpr uint32_t kObjectListCorrectionTapes = 33603;
inline constexpr uint32_t kObjectListEllipses = 33604;
inline constexpr uint32_t kObjectListLines = 33605;
inline constexpr uint32_t kObjectListPolylines = 33606;
inline constexpr uint32_t kObjectListFreeCurves = 33607;
inline constexpr uint32_t kObjectListInk = 33608;
inline constexpr uint32_t kObjectListCheckMarks = 33609;
inline constexpr uint32_t kObjectListImages = 33610;
inline constexpr uint32_t kObjectListSeals = 33611;
inline constexpr uint32_t kObjectListFields = 33612;
inline constexpr uint32_t kObjectListFieldTables = 33613;
inline constexpr uint32_t kObjectListConnectors = 33615;
inline constexpr uint32_t kObjectListTypesLast = 33617;
inline constexpr uint32_t kObjectListKeyword = 33550;
inline constexpr uint32_t kObjectListDates = 33551;  // "日付": the date filter
// The date filter's boxes (start, end), its mode box, and the calendars of the
// start and end boxes.
inline constexpr uint32_t kObjectListStartDate = 33630;
inline constexpr uint32_t kObjectListEndDate = 33631;
inline constexpr uint32_t kObjectListDateMode = 33632;
inline constexpr uint32_t kObjectListStartDateMenu = 33634;
inline constexpr uint32_t kObjectListEndDateMenu = 33635;
inline constexpr uint32_t kObjectListSearch = 33636;
// The listed objects' pages as PDF and printed, and the list itself.
inline constexpr uint32_t kObjectListPagesPdf = 278;
inline constexpr uint32_t kObjectListPagesPrint = 279;
inline constexpr uint32_t kObjectListReportPdf = 33637;
inline constexpr uint32_t kObjectListReportPrint = 33638;
// A check column's menu: "選択されたものにチェックを付ける", "...を外す".
inline constexpr uint32_t kObjectListCheckSelected = 33664;
inline constexpr uint32_t kObjectListUncheckSelected = 33665;

}  // namespace cmdid
