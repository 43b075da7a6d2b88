// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/TextIds.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QVariant>
#include <QWidget>

#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// Dynamic property names under which each object keeps its string numbers, so that Reload can find
// them later.
constexpr char kTextIdProperty[] = "korvixTextId";
constexpr char kTipIdProperty[] = "korvixToolTipId";

// Returns the first of "text" and "title" that the object's meta-object declares, else
// "windowTitle". Setting an undeclared name through setProperty creates a dynamic property
// instead.
const char* TextPropertyOf(const QObject& object) {
    const QMetaObject* meta = object.metaObject();
    if (meta->indexOfProperty("text") >= 0)
        return "text";
    if (meta->indexOfProperty("title") >= 0)
        return "title";
    return "windowTitle";
}

// An object never given an id carries no such property, so isValid is false and the object is left
// alone.
void Reload(QObject& object) {
    if (const QVariant id = object.property(kTextIdProperty); id.isValid())
        object.setProperty(TextPropertyOf(object), LoadString(id.toInt()));
    if (const QVariant id = object.property(kTipIdProperty); id.isValid())
        object.setProperty("toolTip", LoadString(id.toInt()));
}

}  // namespace

void SetTextId(QObject* object, int id) {
    if (!object)
        return;
    object->setProperty(kTextIdProperty, id);
    object->setProperty(TextPropertyOf(*object), LoadString(id));
}

void SetToolTipId(QObject* object, int id) {
    if (!object)
        return;
    object->setProperty(kTipIdProperty, id);
    object->setProperty("toolTip", LoadString(id));
}

// findChildren searches recursively by default, so every descendant is reached, not only the
// direct children.
void ReloadTexts(QObject* root) {
    if (!root)
        return;
    Reload(*root);
    for (QObject* child : root->findChildren<QObject*>())
        Reload(*child);
}

void RetranslateWindows() {
    // topLevelWidgets needs a widget application. Under a plain QCoreApplication, or with no
    // application, this returns at once.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Numbered texts first: what a window composes may measure them.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        ReloadTexts(window);
    // A widget passes the event on to its children (QWidget::event).
    for (QWidget* window : windows) {
        // sendEvent delivers the event synchronously, so every window has handled it before the
        // next window is sent one.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

}  // namespace korvix::ui
