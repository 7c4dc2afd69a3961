// PDF objects from the tokens of a lexer, with the repairs of damaged syntax.
#pragma once
#include <cstdint>
#include <vector>

#include "pdfcore/qxpdflexer.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdfreadcontext.h"

namespace QXPDFNS {

class QXPDFColor;
class QXPDFColorSpace;

class QXPDFParser {
public:
  // Content streams hold no references, object definitions or streams: there "R",
  // "obj" and "stream" are operator keywords like any other.
  enum Mode { PDF_MODE = 0, PROGRAM_MODE = 1, CONTENT_MODE = 2 };
  // Containers nested deeper than this are read as null, with a warning.
  static constexpr int32_t MAX_DEPTH = 500;
  // Procedures run inside one another ("if" in "if") no deeper than this; a program
  // leaves no more objects than this on the stack.
  static constexpr int32_t MAX_PROCEDURE_DEPTH = 100;
  static constexpr size_t MAX_OPERANDS = 1000;

  QXPDFParser(QXPDFReadContext* context, QXPDFLexer* lexer, int32_t capacity = 64,
              int32_t inputSlots = 0);
  ~QXPDFParser();
  QXPDFParser(const QXPDFParser&) = delete;
  QXPDFParser& operator=(const QXPDFParser&) = delete;

  // The next object; null at end of data, at the closer, on any other token that
  // ends no object, or at a new object header inside an object.
  QXPDFObjectPtr parseObject(int32_t& position, int32_t closer = -1);
  QXPDFObjectPtr parseObject() {
    int32_t p;
    return parseObject(p);
  }
  // In content mode, the next operand onto the stack; at an operator keyword (any keyword
  // with an atom but true, false and null) Keyword with the atom set and nothing pushed.
  // A number is kept without an object among the numbers on top of the stack (below).
  enum class Read { End, Operand, Keyword };
  Read readOperand(int32_t& position, QXPDFNameEnum& keyword);
  // Keeps a number object nobody else holds for the next number read (the object goes).
  void recycle(QXPDFObjectPtr& object);

  // The numbers readOperand left on top of the stack, lowest first, with no object made for
  // them: an operator of numbers takes them from here. Whatever else reaches the stack makes
  // them objects first (the objects parseObject would have made), below what comes next.
  struct Number {
    float value;      // getNumber()'s
    int32_t integer;  // getInteger()'s, for an integer
    int32_t position;
    bool isInteger;
  };
  static constexpr int32_t MAX_NUMBERS = 12;
  int32_t getNumberCount() const { return numberCount_; }
  // The n numbers on top, lowest first; valid until the stack next changes.
  const Number* topNumbers(int32_t n) const { return numbers_ + (numberCount_ - n); }
  void dropNumbers(int32_t n) { numberCount_ -= n; }
  void settleNumbers() {
    if (numberCount_) settleNumbersNow();
  }
  // "N G obj ... endobj" at the lexer's position; null when none is there. With bodyOnly, the
  // body alone is read, nothing after it, and a stream's body is null; nothing is cached.
  QXPtr<QXPDFObjectObj> parseIndirectObject(bool bodyOnly = false);
  // A CMap program to the end of the data (program mode); null when it holds no CMap
  // operator. The flag is set for ToUnicode streams.
  QXPtr<QXPDFObjectCMap> parseCMapProgram(uint32_t position, bool toUnicode);
  // A PostScript word; false when it is not one that is run here. The dictionary and
  // resource words are run only in a program (a CMap).
  bool executeOperator(const std::string& word, int32_t position, bool program);
  // Runs the procedure whose text starts at the position (after its brace) up to its
  // closing brace; the procedure object made from the position.
  QXPDFObjectPtr runProcedure(int32_t start);

  // A colour of the space from the operands on the stack. With a keyword (the colour
  // operators) problems are warned; without one (images, shadings) they give null. With
  // packed, the packed RGB goes there (0xFF000000: none) and the result is null.
  QXPtr<QXPDFColor> getColor(const QXPDFColorSpace& space, QXPDFName keyword, int32_t contentPosition,
                             uint32_t* packed);

  int32_t pushObject(const QXPDFObjectPtr& object);
  int32_t pushObject(QXPDFObjectPtr&& object) {
    settleNumbers();
    stack_.push_back(std::move(object));
    return static_cast<int32_t>(stack_.size());
  }
  // Replaces the object at the index (counted from the bottom); nothing when out of range.
  void setObject(int32_t index, const QXPDFObjectPtr& object) {
    settleNumbers();
    if (index >= 0 && index < getObjectCount()) stack_[static_cast<size_t>(index)] = object;
  }
  QXPDFObjectPtr popObject() {
    settleNumbers();
    if (stack_.empty()) return QXPDFObjectPtr();
    QXPDFObjectPtr top = std::move(stack_.back());
    stack_.pop_back();
    return top;
  }
  int32_t getObjectCount() const { return static_cast<int32_t>(stack_.size()) + numberCount_; }
  // A negative index counts from the top (-1 the top); null when out of range.
  QXPDFObjectPtr getObject(int32_t index);
  void truncateObjects(int32_t index);
  const QXPDFObjectIdPair* currentObjectId() const {
    return ids_.empty() ? nullptr : &ids_.back();
  }
  void pushDictionary(const QXPtr<QXPDFObjectDictionary>& dict) {
    if (dict) dicts_.push_back(dict);
  }
  QXPtr<QXPDFObjectDictionary> popDictionary();
  QXPtr<QXPDFObjectDictionary> currentDictionary() const {
    return dicts_.empty() ? nullptr : dicts_.back();
  }
  void addFilter(std::vector<QXPDFName>& filters, const QXPDFObjectImpl* name);

  void setMode(Mode mode) { mode_ = mode; }
  Mode getMode() const { return mode_; }
  QXPDFLexer* getLexer() const { return lexer_; }
  void setLexer(QXPDFLexer* lexer) { lexer_ = lexer; }
  QXPDFReadContext* getContext() const { return context_; }
  bool isInsideObject() const { return insideObject_; }
  void setInsideObject(bool on) { insideObject_ = on; }
  QXPtr<QXPDFObjectReal> getInputSlot(int32_t i) const { return slots_.at(i); }
  int32_t getSlotCount() const { return static_cast<int32_t>(slots_.size()); }

private:
  static constexpr size_t kSpares = 16;

  QXPDFObjectPtr parseNext(int32_t& position, int32_t closer, QXPDFNameEnum* keyword, bool* number = nullptr);
  // The number token just read onto the numbers.
  void pushNumber(int32_t kind, int32_t pos) {
    if (numberCount_ == MAX_NUMBERS) settleNumbersNow();
    Number& k = numbers_[numberCount_++];
    k.position = pos;
    k.isInteger = kind == QXPDFTokenInteger;
    k.integer = k.isInteger ? lexer_->getIntegerValue() : 0;
    k.value = k.isInteger ? static_cast<float>(k.integer) : lexer_->getRealValue();
  }
  void settleNumbersNow();
  template <class Number, class Value>
  QXPDFObjectPtr number(Value value, int32_t pos);
  QXPDFObjectPtr parseArray(int32_t pos);
  QXPDFObjectPtr parseDictionary(int32_t pos);
  QXPDFObjectPtr parseLiteralString(int32_t pos);
  QXPDFObjectPtr parseHexString(int32_t pos);
  QXPDFObjectPtr parseName(int32_t pos, bool programMode);
  QXPDFObjectPtr parseReference(int32_t pos);
  QXPDFObjectPtr parseObjectDefinition(int32_t pos);
  QXPDFObjectPtr parseStream(int32_t pos);
  QXPDFObjectPtr recoverObjectHeader(int32_t closer);
  QXPDFObjectPtr skipTooDeep(int32_t pos);
  void skipProcedure();
  void runPushed(const QXPDFObjectPtr& procedure);
  int32_t warnProgram(int32_t code, int32_t position, const std::string& word);
  bool hasOperands(size_t count);
  bool pushResult(const QXPDFObjectPtr& object, const std::string& word, int32_t position);
  bool popObjectId(QXPDFObjectIdPair& id);
  // The top, unless it belongs to an enclosing container.
  QXPDFObjectPtr popOwn();
  int32_t warn(int32_t code, int32_t position);
  QXPDFReporter* reporter() const { return context_ ? context_->getReporter() : nullptr; }
  bool strict() const { return context_ && context_->isStrictChecking(); }

  Mode mode_ = PDF_MODE;
  bool bodyOnly_ = false;
  QXPDFReadContext* context_;
  QXPDFLexer* lexer_;
  std::vector<QXPDFObjectPtr> stack_;
  std::vector<QXPDFObjectIdPair> ids_;
  std::vector<QXPtr<QXPDFObjectDictionary>> dicts_;
  std::vector<QXPtr<QXPDFObjectDictionary>> opened_;  // every dictionary "begin" opened
  std::vector<QXPtr<QXPDFObjectReal>> slots_;
  // Number objects nobody else holds, for the next numbers read.
  struct Spares {
    QXPDFObjectPtr objects[kSpares];
    size_t count = 0;
  };
  Spares spareIntegers_;
  Spares spareReals_;
  Number numbers_[MAX_NUMBERS];
  int32_t numberCount_ = 0;
  bool insideObject_ = false;
  int32_t depth_ = 0;
  size_t floor_ = 0;
  int32_t runDepth_ = 0;
  int32_t colorDepth_ = 0;
};

}  // namespace QXPDFNS
