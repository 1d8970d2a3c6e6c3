#pragma once
// Qt's own texts (standard buttons, file and colour dialogs) and its date formats in Chinese,
// as the rest of the interface is.

class QCoreApplication;

namespace tavoline::qt_translations {

// Makes Chinese (China) the default locale and installs the Chinese translation of Qt's base
// module on `app`, once; later calls do nothing more. False when the translation is not
// installed on this machine: Qt's texts then stay English and nothing else changes.
bool install(QCoreApplication& app);

// Qt's texts in the interface's language: the Chinese translation installed by install() is
// taken out for English and put back for Chinese.
void follow_language(QCoreApplication& app, bool chinese);

}  // namespace tavoline::qt_translations
