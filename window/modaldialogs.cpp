#include "modaldialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {
// Without a window manager nobody gives the focus back when a box closes,
// and the digit keys would go nowhere.
void giveFocusBack(QWidget *parent)
{
    if (parent && parent->isVisible()) {
        parent->activateWindow();
        parent->setFocus();
    }
}
} // namespace

void ModalDialogs::message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.exec();
    giveFocusBack(parent);
}

QString ModalDialogs::input(QWidget *parent, const QString &prompt, const QString &title,
                            const QString &defaultText)
{
    QInputDialog box(parent);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    const bool ok = box.exec() == QDialog::Accepted;
    giveFocusBack(parent);
    return ok ? box.textValue() : QString();
}
