#pragma once
// Texts between QString and UTF-8, for expectations in a build without implicit casts.

#include <QString>

#include <initializer_list>
#include <string>
#include <vector>

namespace tavoline::test {

inline std::vector<QString> qs(std::initializer_list<const char*> texts) {
    std::vector<QString> out;
    for (const char* t : texts) out.push_back(QString::fromUtf8(t));
    return out;
}

// The UTF-8 form, which a failing expectation prints readably.
inline std::string s(const QString& text) { return text.toStdString(); }

}  // namespace tavoline::test
