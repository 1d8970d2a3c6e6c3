#pragma once
// QString lists from UTF-8 literals, for expectations in a build without implicit casts.

#include <QString>

#include <initializer_list>
#include <vector>

namespace tavoline::test {

inline std::vector<QString> qs(std::initializer_list<const char*> texts) {
    std::vector<QString> out;
    for (const char* t : texts) out.push_back(QString::fromUtf8(t));
    return out;
}

}  // namespace tavoline::test
