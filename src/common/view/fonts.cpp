/*
 * Builds the fonts for the interface and the grids through one shared helper, so both get the same
 * size and differ only in their families.
 */
#include "common/view/fonts.h"

#include <QStringList>

namespace kelvane {

namespace {

QFont FontOf(const QStringList& families, bool bold) {
  QFont font;
  // Qt takes the first family in the list that is installed.
  font.setFamilies(families);
  font.setPixelSize(12);
  font.setBold(bold);
  return font;
}

}  // namespace

QFont InterfaceFont(bool bold) {
  return FontOf({QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic"),
                 QStringLiteral("Malgun Gothic"), QStringLiteral("맑은 고딕")},
                bold);
}

QFont GridFont(bool bold) {
  return FontOf({QStringLiteral("NanumGothicCoding"), QStringLiteral("GulimChe"),
                 QStringLiteral("굴림체"), QStringLiteral("Malgun Gothic")},
                bold);
}

}  // namespace kelvane
