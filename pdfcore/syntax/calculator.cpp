// The PostScript dictionary and resource words that CMap programs use.
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {

bool QXPDFParser::executeOperator(const std::string& word, int32_t position, bool program) {
  (void)position;
  if (!program) return false;
  const QXPDFName atom(word);
  switch (static_cast<QXPDFNameEnum>(atom)) {
    case QXPDFN_dict:
      if (!stack_.empty()) popObject();
      pushObject(new QXPDFObjectDictionary(position));
      return true;
    case QXPDFN_begin: {
      QXPDFObjectPtr top = popObject();
      QXPtr<QXPDFObjectDictionary> dict(top.get());
      if (!dict) dict = new QXPDFObjectDictionary(position);
      if (opened_.empty() || opened_.back() != dict) opened_.push_back(dict);
      pushDictionary(dict);
      return true;
    }
    case QXPDFN_end:
      popDictionary();
      return true;
    case QXPDFN_def: {
      QXPDFObjectPtr value = popObject();
      QXPDFObjectPtr key = popObject();
      QXPtr<QXPDFObjectDictionary> dict = currentDictionary();
      if (dict && key && value && !key->getQXName().isEmpty()) dict->put(key->getQXName(), value);
      return true;
    }
    case QXPDFN_currentdict: {
      QXPtr<QXPDFObjectDictionary> dict = currentDictionary();
      pushObject(dict ? QXPDFObjectPtr(dict.get()) : QXPDFObjectPtr(new QXPDFObjectDictionary(position)));
      return true;
    }
    case QXPDFN_pop:
      popObject();
      return true;
    case QXPDFN_findresource:
      // The category and the key give a procedure set, opened by "begin".
      popObject();
      popObject();
      pushObject(new QXPDFObjectDictionary(position));
      return true;
    case QXPDFN_defineresource: {
      popObject();  // category
      QXPDFObjectPtr instance = popObject();
      popObject();  // key
      pushObject(instance ? instance : QXPDFObjectPtr(QXPDFObjectNull::getShared()));
      return true;
    }
    default:
      break;
  }
  if (word == "dup") {
    if (!stack_.empty()) pushObject(stack_.back());
    return true;
  }
  if (word == "exch") {
    if (stack_.size() >= 2 && stack_.size() > floor_ + 1) std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]);
    return true;
  }
  return false;
}

}  // namespace QXPDFNS
