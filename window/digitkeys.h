#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

struct xkb_context;
struct xkb_keymap;
class QKeyEvent;

// Which of the digit keys 1-4 a key press is. A key is the digit n when the
// keyboard's active layout puts n on it at some level, with or without
// Shift, whatever the key produced this time: Shift+1 on a US layout (!),
// 1 on a French one (&). The keypad's digits are not digit keys, and a letter
// never is, wherever a keymap puts it (a virtual keyboard uploads keymaps of
// its own, where letters can land on the codes of the top row).
// On X11 the server's keymap is read with xkbcommon, as Qt does, and read
// again when it changes; where none can be read, only a key that produced
// the digit itself counts.
class DigitKeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit DigitKeys(QObject *parent = nullptr);
    ~DigitKeys() override;

    // 1..4, or 0 for any other key.
    int digit(const QKeyEvent *event);

    // Judges by this keymap instead of the window system's (tests); the
    // caller keeps it.
    void useKeymap(xkb_keymap *keymap);

    // The digit 1..4 that layout `layout` of `keymap` puts on key `code` at
    // some level, or 0. A layout past the key's own wraps round, as XKB does.
    static int digitOn(xkb_keymap *keymap, quint32 code, quint32 layout);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    xkb_keymap *keymap();
    void forgetKeymap();

    xkb_context *m_context = nullptr;
    xkb_keymap *m_x11Keymap = nullptr; // ours
    xkb_keymap *m_given = nullptr;     // the caller's
    bool m_stale = true;
    int m_xkbEvents = -1; // the first event code of the XKB extension on X11
};
