// The document's colour caches and device profiles.
#include "pdfcore/qxpdfcolourcaches.h"
#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

QXPDFColourCaches& QXPDFImpl::getColourCaches() {
  // call_once makes the caches on first use, even when several threads ask together, and later
  // calls return that same object.
  std::call_once(colourOnce_, [this] { colourCaches_ = std::make_shared<QXPDFColourCaches>(); });
  return *colourCaches_;
}

void QXPDFImpl::setDeviceProfile(int which, std::istream* profile) {
  // Masking with 3 keeps the index within 0 to 3, so 5 lands on 1, the input RGB profile, both
  // here and in the switch.
  profiles_[which & 3] = profile;
  QXPDFExtColorProfile& ext = getColourCaches().deviceProfiles;
  switch (which & 3) {
    case 0: ext.setOutputProfile(profile); break;
    case 1: ext.setInputRGBProfile(profile); break;
    case 2: ext.setInputCMYKProfile(profile); break;
    default: ext.setInputGrayProfile(profile); break;
  }
}

QXPDFColorProfileHandle* QXPDFImpl::getOutputColorProfileHandle() {
  return getColourCaches().deviceProfiles.getOutputHandle();
}

QXPDFDeviceColorProfile* QXPDFImpl::getDeviceColorProfile(QXPDFNameEnum family) {
  return getColourCaches().deviceProfiles.getDeviceColorProfile(family);
}

}  // namespace QXPDFNS
