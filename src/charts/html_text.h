#pragma once
// Text from users and files placed in the HTML documents the program writes.

#include <QString>

namespace tavoline::html_text {

// Ampersand, angle brackets and both quotation marks as entities, so that the result is safe
// in element content and in attribute values of either quoting.
QString escape(const QString& text);

}  // namespace tavoline::html_text
