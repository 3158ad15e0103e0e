/*
 * Replaces parts of the process's surroundings for one test and undoes this in the destructors:
 * environment variables, Qt's URL handlers and the global TaskDialogHandler. The recorders collect
 * what would have gone to the desktop or the user, so tests can check it afterwards.
 */
#include "ShellTestSupport.h"

#include <QDesktopServices>

namespace kl::test {

ScopedEnv::~ScopedEnv()
{
    // Goes backwards so that a variable set twice ends with its first saved value, the one from
    // before the test.
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
        if (it->Had)
            qputenv(it->Name.constData(), it->Value);
        else
            qunsetenv(it->Name.constData());
    }
}

void ScopedEnv::Set(const char* Name, const QByteArray& Value)
{
    // Whether the variable existed is kept apart from its value, because qgetenv gives an empty
    // result both for an unset and for an empty one.
    FSaved.push_back({Name, qEnvironmentVariableIsSet(Name), qgetenv(Name)});
    if (Value.isEmpty())
        qunsetenv(Name);
    else
        qputenv(Name, Value);
}

UrlRecorder::UrlRecorder(const QStringList& Schemes) : FSchemes(Schemes)
{
    for (const QString& s : FSchemes)
        QDesktopServices::setUrlHandler(s, this, "Open");
}

UrlRecorder::~UrlRecorder()
{
    for (const QString& s : FSchemes)
        QDesktopServices::unsetUrlHandler(s);
}

void UrlRecorder::Open(const QUrl& Url)
{
    Opened << Url;
}

ShellDialogRecorder::ShellDialogRecorder(int Answer)
{
    TaskDialogHandler = [this, Answer](const TTaskDialogRequest& R) {
        Requests.push_back(R);
        return Answer;
    };
}

ShellDialogRecorder::~ShellDialogRecorder()
{
    TaskDialogHandler = nullptr;
}

} // namespace kl::test
