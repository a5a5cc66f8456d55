/*
 * Replaces the text on the system clipboard, not the X11 selection.
 */
#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void Clipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
