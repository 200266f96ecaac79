#include "modaldialogs.h"

#include "boxframe.h"
#include "windowplace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QTranslator>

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

// The application's title is the game window's caption.
QString applicationTitle(QWidget *parent)
{
    if (parent && !parent->window()->windowTitle().isEmpty())
        return parent->window()->windowTitle();
    return QStringLiteral("Kvikkari");
}

// Room for a window manager to show the whole title: its title font is
// usually bold and a little larger than the desktop's, and beside the title
// go an icon and three or four buttons. The desktop's title font, not the
// game's own: the title bar is the window manager's.
constexpr int TitleBarButtonsRoom = 140;

int widthForTitle(const QString &title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) * 5 / 4 + TitleBarButtonsRoom;
}

// The whole box, frame and all, centred over the game window and kept on
// the game's screen. Qt's own placement guesses the parent's frame, and for
// the frameless game window it guesses a title bar that is not there. The
// box's own frame is known once a window manager has framed it; before
// that, the window manager's answer about the frame it would draw stands in.
// The box is placed by its inside, which a window manager leaves where it
// was asked to be: Qt asks for that (static gravity) for a window that
// exists before it is first placed, as a box does once it is being shown.
void centreOver(QWidget *box, QWidget *parent)
{
    if (!parent)
        return;
    const QRect inside = box->geometry();
    const QMargins frame = box->frameGeometry() != inside
                               ? QMargins(inside.left() - box->frameGeometry().left(),
                                          inside.top() - box->frameGeometry().top(),
                                          box->frameGeometry().right() - inside.right(),
                                          box->frameGeometry().bottom() - inside.bottom())
                               : BoxFrame::extents(box).value_or(QMargins());
    QRect whole = inside.marginsAdded(frame);
    whole.moveCenter(parent->window()->frameGeometry().center());
    if (const QScreen *screen = parent->window()->screen())
        whole.moveTopLeft(WindowPlace::nearest(whole, {screen->availableGeometry()}));
    box->setGeometry(whole.marginsRemoved(frame));
}

// Placed once sized, and before the window system first sees the box.
template <class Box> class PlacedBox : public Box
{
public:
    using Box::Box;

protected:
    void showEvent(QShowEvent *event) override
    {
        Box::showEvent(event);
        centreOver(this, this->parentWidget());
        // A window manager may place a new window where it likes; asked
        // again once it manages the box, it moves it. Its frame may be known
        // by then, too.
        QTimer::singleShot(0, this, [this] { centreOver(this, this->parentWidget()); });
    }
};
} // namespace

bool ModalDialogs::useFinnishQtTexts()
{
    // Qt's own texts the player may meet, all in the boxes: the standard
    // buttons, the name field's context menu. Read when the first box shows,
    // not at start-up.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *t = new QTranslator(qApp);
    if (!t->load(QStringLiteral("qtbase_fi"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

void ModalDialogs::message(QWidget *parent, const QString &text)
{
    useFinnishQtTexts();
    const QString title = applicationTitle(parent);
    PlacedBox<QMessageBox> box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    // The box sizes itself to its layout whenever it is shown; a spacer
    // across it keeps it wide enough for the title.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const QMargins m = grid->contentsMargins();
        grid->addItem(new QSpacerItem(widthForTitle(title) - m.left() - m.right(), 0,
                                      QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    giveFocusBack(parent);
}

QString ModalDialogs::input(QWidget *parent, const QString &prompt, const QString &title,
                            const QString &defaultText)
{
    useFinnishQtTexts();
    PlacedBox<QInputDialog> box(parent);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    // Finnish even where Qt's translation is missing.
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Peruuta"));
    // The box takes its layout's size; a wide enough prompt widens it.
    if (auto *label = box.findChild<QLabel *>()) {
        const QMargins m = box.layout()->contentsMargins();
        label->setMinimumWidth(widthForTitle(title) - m.left() - m.right());
    }
    // Of a fixed size, as the message box is: a window manager then frames
    // both alike, as the frame asked about beforehand.
    if (QLayout *layout = box.layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
    const bool ok = box.exec() == QDialog::Accepted;
    giveFocusBack(parent);
    return ok ? box.textValue() : QString();
}

ModalDialogs &ModalDialogs::standard()
{
    static ModalDialogs dialogs;
    return dialogs;
}
