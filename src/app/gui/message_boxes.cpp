#include "app/gui/message_boxes.h"

#include <QMessageBox>

namespace d2s::gui {

void ModalMessageBoxes::ShowError(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
  // Messages quote pieces of the input, which may look like markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace d2s::gui
