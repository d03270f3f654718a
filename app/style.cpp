/*
 * Sets style, palette and font for the whole application. The style comes first: without it the
 * function returns early, and neither colours nor font are changed.
 */
#include "app/style.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

void applyStyle(QApplication& app) {
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (style == nullptr) {
        QMessageBox::critical(nullptr, QStringLiteral("OrviDide"),
                              QStringLiteral("Style 'Fusion' not found"));
        return;
    }
    // The application takes ownership of the style, so it is not deleted here.
    app.setStyle(style);

    QPalette p;
    const QColor face(0xA7, 0xB1, 0xBC);
    const QColor button(0xB9, 0xC2, 0xCB);
    const QColor text(0x14, 0x1C, 0x26);
    // Without a colour group, setColor fills the active, inactive and disabled groups alike. The
    // two Disabled entries further down must therefore come after these, or they would be
    // overwritten.
    p.setColor(QPalette::Window, face);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Base, QColor(0xEC, 0xEF, 0xF2));
    p.setColor(QPalette::AlternateBase, QColor(0xD8, 0xDD, 0xE3));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Light, QColor(0xD4, 0xDA, 0xE0));
    p.setColor(QPalette::Midlight, QColor(0xC2, 0xCA, 0xD2));
    p.setColor(QPalette::Mid, QColor(0x86, 0x92, 0x9F));
    p.setColor(QPalette::Dark, QColor(0x5F, 0x6B, 0x78));
    p.setColor(QPalette::Shadow, QColor(0x2E, 0x36, 0x40));
    p.setColor(QPalette::Highlight, QColor(0x4A, 0x5D, 0x73));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xF4, 0xF6, 0xF8));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6E, 0x78, 0x84));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6E, 0x78, 0x84));
    app.setPalette(p);

    // Liberation Sans has the widths the layout was drawn for; any sans-serif will do.
    QFont f(QStringLiteral("Liberation Sans"));
    // Families are tried in this order; the style hint guides the choice if none is installed.
    f.setFamilies(
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Sans Serif")});
    f.setStyleHint(QFont::SansSerif);
    // Pixels, not points, so the size does not follow the screen's DPI.
    f.setPixelSize(11);
    app.setFont(f);
}
