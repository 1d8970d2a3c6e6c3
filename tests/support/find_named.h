#pragma once
// Page widgets are private: tests reach them by object name, which every named widget has
// from its attribute name.

#include <QList>
#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace tavoline::test {

// The descendant of `root` of this type and object name; a missing one fails the test.
template <class Widget>
Widget* find_named(const QObject& root, const QString& name) {
    auto* found = root.findChild<Widget*>(name);
    if (!found) {
        throw std::runtime_error(std::string("no ") + Widget::staticMetaObject.className() + " named \"" +
                                 name.toStdString() + "\" under " + root.metaObject()->className());
    }
    return found;
}

template <class Widget>
Widget* find_named(const QObject& root, const char* name) {
    return find_named<Widget>(root, QString::fromUtf8(name));
}

// The one descendant of `root` of this type, for a part a page holds once and names not (its
// task controller, its progress strip); none or several fail the test.
template <class Part>
Part& find_only(const QObject& root) {
    const QList<Part*> found = root.findChildren<Part*>();
    if (found.size() != 1) {
        throw std::runtime_error(std::to_string(found.size()) + " " + Part::staticMetaObject.className() + " under " +
                                 root.metaObject()->className() + ", not one");
    }
    return *found.front();
}

}  // namespace tavoline::test
