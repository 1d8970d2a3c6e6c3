#pragma once
// Text inside the HTML documents the program writes.

#include <QString>

namespace tavoline::html_text {

// &, <, >, and both quotation marks, so that a text is safe in element content and in an
// attribute alike.
QString escape(const QString& text);

}  // namespace tavoline::html_text
