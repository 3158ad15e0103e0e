#pragma once
// The engine's own texts on screen (the preview with its menus, its page
// set-up and its messages, the print messages): German as built in, each one
// replaceable from a language file. A text is known by its id: the object
// name of its control ("btnPrint"), that name + ".Hint" for its tool tip, or
// the name of a message ("msgNoPages"). The file's form is in the README.
#include <QHash>
#include <QString>

namespace kl {

class TfrxResources {
public:
    // Reads a language file; its texts replace the built-in ones of the same
    // id. False with ErrorText when it cannot be read: the built-in texts then
    // stand, also where a file was loaded before.
    bool LoadFromFile(const QString& FileName, QString& ErrorText);
    // The built-in texts again.
    void Clear();
    // The text of Id in the loaded file, else Default (the built-in text).
    QString Get(const QString& Id, const QString& Default) const;
    // The file loaded; empty with the built-in texts.
    QString FileName() const { return FFileName; }

private:
    QHash<QString, QString> FTexts;
    QString FFileName;
};

// The texts every preview and message of the engine takes.
TfrxResources& frxResources();
QString frxGet(const QString& Id, const QString& Default);

}  // namespace kl
