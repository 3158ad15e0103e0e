/*
 * Keeps a map page as text and imitates the small part of its script language that places markers,
 * so that they can be listed without a browser. A script goes through Tokenize into TScript, which
 * changes a TPageState; LoadHTML and ExecJS then copy that state into the view's fields, and
 * Refresh rebuilds the list from them. LoadHTML starts from an empty state and swallows script
 * errors, while ExecJS starts from the current fields and lets the Exception out before it changes
 * a field. The page written by LoadDefaultGoogleMapsDocument takes the same path, so its
 * initialize() must stay within the statements TScript parses.
 */
#include "records/uWBGoogleMaps.h"

#include "records/FormContactEdit.h" // MapSearchURL
#include "trees/dzKLTreeClients.h"    // ScriptStringLiteral

#include "base/dzShell.h"

#include "rtl/SysUtils.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace kl {

namespace {

// Kind defaults to End, the kind that closes every token list and that the parser tests for before
// it reads on.
struct TToken {
    enum TKind { Ident, String, Number, Punct, End } Kind = End;
    QString Text;  // a string's value, unescaped
};

// Being noreturn, it lets a function such as Bool end on this call without a return value.
[[noreturn]] void ScriptError(const QString& Text)
{
    throw Exception(QStringLiteral("Skriptfehler: ") + Text);
}

// The tokens of a script: names, double-quoted strings (JSON escapes),
// numbers and punctuation ("!=" and "!==" as one); comments are skipped.
QList<TToken> Tokenize(const QString& S)
{
    QList<TToken> R;
    qsizetype i = 0;
    const qsizetype n = S.size();
    while (i < n) {
        const QChar C = S[i];
        if (C.isSpace()) {
            ++i;
        } else if (C == u'/' && i + 1 < n && S[i + 1] == u'/') {
            // The line break itself stays for the next pass, which skips it as white space.
            while (i < n && S[i] != u'\n')
                ++i;
        } else if (C == u'/' && i + 1 < n && S[i + 1] == u'*') {
            const qsizetype e = S.indexOf(QStringLiteral("*/"), i + 2);
            if (e < 0)
                ScriptError(QStringLiteral("offener Kommentar"));
            i = e + 2;
        } else if (C == u'"') {
            QString V;
            ++i;
            for (;;) {
                // A raw line break ends the script with an error, as in JavaScript; a break inside
                // a text has to arrive as the escape \n or \r.
                if (i >= n || S[i] == u'\n' || S[i] == u'\r')
                    ScriptError(QStringLiteral("offene Zeichenkette"));
                const QChar D = S[i++];
                if (D == u'"')
                    break;
                if (D != u'\\') {
                    V += D;
                    continue;
                }
                // A backslash as the very last character has nothing to escape and would otherwise
                // read past the end.
                if (i >= n)
                    ScriptError(QStringLiteral("offene Zeichenkette"));
                const QChar E = S[i++];
                switch (E.unicode()) {
                case 'n': V += u'\n'; break;
                case 'r': V += u'\r'; break;
                case 't': V += u'\t'; break;
                case 'b': V += u'\b'; break;
                case 'f': V += u'\f'; break;
                case 'u': {
                    bool Ok = false;
                    const uint Code = i + 4 <= n ? S.mid(i, 4).toUInt(&Ok, 16) : 0;
                    if (!Ok)
                        ScriptError(QStringLiteral("ungültiges \\u"));
                    V += QChar(char16_t(Code));
                    i += 4;
                    break;
                }
                default: V += E; break;  // \" \\ \/ \'
                }
            }
            R.append({TToken::String, V});
        } else if (C.isLetter() || C == u'_' || C == u'$') {
            const qsizetype b = i;
            while (i < n && (S[i].isLetterOrNumber() || S[i] == u'_' || S[i] == u'$'))
                ++i;
            R.append({TToken::Ident, S.mid(b, i - b)});
        } else if (C.isDigit()) {
            const qsizetype b = i;
            // The digits and dots are kept as text and not converted; the parser has no use for
            // numbers beyond skipping them inside an argument list.
            while (i < n && (S[i].isDigit() || S[i] == u'.'))
                ++i;
            R.append({TToken::Number, S.mid(b, i - b)});
        } else if (C == u'!' && i + 1 < n && S[i + 1] == u'=') {
            // The longer operator is tried first; otherwise "!==" would leave a lone "=" behind,
            // and MapCondition would fail on it.
            const qsizetype l = i + 2 < n && S[i + 2] == u'=' ? 3 : 2;
            R.append({TToken::Punct, S.mid(i, l)});
            i += l;
        } else {
            // No character is refused here. An unexpected one becomes a token of its own, and the
            // parser reports it where it does not fit.
            R.append({TToken::Punct, QString(C)});
            ++i;
        }
    }
    // The parser reads T[i] without a range check and relies on this last token to stop it.
    R.append({TToken::End, QString()});
    return R;
}

// The page's state as a script changes it; the view takes it over only
// when the whole script ran.
struct TPageState {
    // Set by "map = new google.maps.Map(…)"; clearOverlays and showAddress fail while it is false.
    bool MapExists = false;
    // The address of the last marker placed with a jump; clearOverlays leaves it as it is.
    QString Center;
    QList<TMapMarker> Markers;
    // The addresses placed without a jump since the bounds were last reset; clearing the markers
    // does not empty it.
    QStringList Bounds;
};

// Parses and runs in one pass, one token ahead and without going back. Tokens and state are held
// by reference, so both must outlive the object, and the list must end with an End token.
class TScript {
public:
    TScript(const QList<TToken>& Tokens, TPageState& State) : T(Tokens), P(State) {}

    void RunAll()
    {
        // Ends for any input, because Statement either consumes at least one token or throws.
        while (!At(TToken::End))
            Statement(true);
    }

private:
    const QList<TToken>& T;
    TPageState& P;
    qsizetype i = 0;

    // A null Text, the default, matches every token of kind K.
    bool At(TToken::TKind K, const QString& Text = QString()) const
    {
        return T[i].Kind == K && (Text.isNull() || T[i].Text == Text);
    }
    bool Take(TToken::TKind K, const QString& Text)
    {
        if (!At(K, Text))
            return false;
        ++i;
        return true;
    }
    void Expect(TToken::TKind K, const QString& Text)
    {
        if (!Take(K, Text))
            ScriptError(QStringLiteral("\"%1\" erwartet").arg(Text));
    }
    void Punct(const char* C) { Expect(TToken::Punct, QLatin1String(C)); }
    QString Str()
    {
        if (!At(TToken::String))
            ScriptError(QStringLiteral("Zeichenkette erwartet"));
        return T[i++].Text;
    }
    bool Bool()
    {
        if (Take(TToken::Ident, QStringLiteral("true")))
            return true;
        if (Take(TToken::Ident, QStringLiteral("false")))
            return false;
        ScriptError(QStringLiteral("true oder false erwartet"));
    }
    // The semicolon is optional, so a statement may also end at a "}" or at the end of the script.
    void EndOfStatement() { Take(TToken::Punct, QStringLiteral(";")); }
    // Skips a bracketed argument list (the options of the map), from its "(".
    void SkipArguments()
    {
        Punct("(");
        int Depth = 1;
        // Depth counts the three bracket kinds together and does not check that they pair up. The
        // default page's arguments, (document.getElementById("map_canvas"), {zoom: 13, …}), take
        // it through 1, 2, 1, 2, 1 and 0.
        while (Depth > 0) {
            if (At(TToken::End))
                ScriptError(QStringLiteral("\")\" erwartet"));
            // Only punctuation counts, so a bracket inside a string argument does not change the
            // depth.
            const QString X = T[i].Kind == TToken::Punct ? T[i].Text : QString();
            if (X == u'(' || X == u'{' || X == u'[')
                ++Depth;
            else if (X == u')' || X == u'}' || X == u']')
                --Depth;
            ++i;
        }
    }
    void NeedsMap(const QString& Name) const
    {
        if (!P.MapExists)
            ScriptError(Name + QStringLiteral(" ist nicht definiert"));
    }

    // With Run false the statement is parsed in full but changes nothing. A syntax error therefore
    // fails the script even inside a branch that is not taken.
    void Statement(bool Run)
    {
        if (Take(TToken::Punct, QStringLiteral(";")))
            return;
        if (Take(TToken::Ident, QStringLiteral("if"))) {
            Punct("(");
            // Tested against the state at this point, so a map created earlier in the same script
            // already counts.
            const bool Cond = MapCondition();
            Punct(")");
            if (Take(TToken::Punct, QStringLiteral("{"))) {
                while (!Take(TToken::Punct, QStringLiteral("}"))) {
                    if (At(TToken::End))
                        ScriptError(QStringLiteral("\"}\" erwartet"));
                    // An inner block runs only when every enclosing condition held as well.
                    Statement(Run && Cond);
                }
            } else {
                Statement(Run && Cond);
            }
            return;
        }
        if (Take(TToken::Ident, QStringLiteral("clearOverlays"))) {
            Punct("(");
            Punct(")");
            EndOfStatement();
            if (Run) {
                // Checked only when the statement runs, so a call guarded by "if (map)" does not
                // fail on a page without a map.
                NeedsMap(QStringLiteral("clearOverlays"));
                P.Markers.clear();
            }
            return;
        }
        if (Take(TToken::Ident, QStringLiteral("showAddress"))) {
            Punct("(");
            TMapMarker M;
            M.Address = Str();
            Punct(",");
            M.Jump = Bool();
            // The info text may be left out; Title then stays empty and Refresh shows the address
            // alone.
            if (Take(TToken::Punct, QStringLiteral(",")))
                M.Title = Str();
            Punct(")");
            EndOfStatement();
            if (Run) {
                NeedsMap(QStringLiteral("showAddress"));
                // A jump moves the centre, other markers widen the bounds; the marker itself is
                // added either way.
                if (M.Jump)
                    P.Center = M.Address;
                else
                    P.Bounds << M.Address;
                P.Markers << M;
            }
            return;
        }
        for (const char* Name : {"map", "latlngbounds"}) {
            if (!Take(TToken::Ident, QLatin1String(Name)))
                continue;
            Punct("=");
            Expect(TToken::Ident, QStringLiteral("new"));
            Expect(TToken::Ident, QStringLiteral("google"));
            Punct(".");
            Expect(TToken::Ident, QStringLiteral("maps"));
            Punct(".");
            const bool IsMap = QLatin1String(Name) == QLatin1String("map");
            Expect(TToken::Ident, IsMap ? QStringLiteral("Map") : QStringLiteral("LatLngBounds"));
            SkipArguments();
            EndOfStatement();
            // The constructor's arguments have no effect. A new map does not remove markers
            // already placed, whereas new bounds start empty.
            if (Run && IsMap)
                P.MapExists = true;
            else if (Run)
                P.Bounds.clear();
            return;
        }
        ScriptError(At(TToken::End) ? QStringLiteral("unerwartetes Ende") : QStringLiteral("unbekannte Anweisung \"%1\"").arg(T[i].Text));
    }

    // "map" or "typeof map != "undefined"" (also with "!==").
    bool MapCondition()
    {
        // Both forms consume their tokens and stop before the ")", which Statement expects next.
        if (Take(TToken::Ident, QStringLiteral("map")))
            return P.MapExists;
        Expect(TToken::Ident, QStringLiteral("typeof"));
        Expect(TToken::Ident, QStringLiteral("map"));
        if (!Take(TToken::Punct, QStringLiteral("!=")))
            Punct("!==");
        if (Str() != QStringLiteral("undefined"))
            ScriptError(QStringLiteral("\"undefined\" erwartet"));
        return P.MapExists;
    }
};

void RunScript(const QString& Script, TPageState& State)
{
    // The whole script is split up before its first statement runs. A syntax error found later can
    // leave State half changed, so callers pass a copy and drop it on failure.
    const QList<TToken> Tokens = Tokenize(Script);
    TScript(Tokens, State).RunAll();
}

// The body of the page's initialize(), or a null string when the page has
// none (or its body does not close).
QString InitializeBody(const QString& Html)
{
    // The attribute is compared as exact text; a page that writes it in another way counts as
    // having no initialize().
    if (!Html.contains(QStringLiteral("onload=\"initialize()\"")))
        return QString();
    const qsizetype f = Html.indexOf(QStringLiteral("function initialize()"));
    const qsizetype b = f < 0 ? -1 : Html.indexOf(u'{', f);
    if (b < 0)
        return QString();
    // Braces inside double-quoted strings are not counted, so an address containing "}" does not
    // end the body early.
    int Depth = 0;
    bool InString = false;
    for (qsizetype i = b; i < Html.size(); ++i) {
        const QChar C = Html[i];
        if (InString) {
            // Steps over the escaped character, so that \" does not end the string.
            if (C == u'\\')
                ++i;
            else if (C == u'"')
                InString = false;
        } else if (C == u'"') {
            InString = true;
        } else if (C == u'{') {
            ++Depth;
        } else if (C == u'}' && --Depth == 0) {
            // Leaves out both braces: with "{" at 10 and its "}" at 15 the four characters 11 to
            // 14 are returned.
            return Html.mid(b + 1, i - b - 1);
        }
    }
    return QString();
}

} // namespace

QString MapInfoEscape(const QString& Text)
{
    // toHtmlEscaped leaves the apostrophe alone. It is replaced afterwards, so that the "&" of its
    // entity is not escaped a second time.
    QString S = Text.toHtmlEscaped();
    S.replace(u'\'', QStringLiteral("&#39;"));
    return S;
}

QStringList MapInfoLines(const QString& Html)
{
    QStringList Lines;
    // Split before the entities are read back: a "&lt;br&gt;" from the data then shows as the text
    // "<br>" and breaks no line.
    for (QString L : Html.split(QStringLiteral("<br>"), Qt::KeepEmptyParts, Qt::CaseInsensitive)) {
        L.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        L.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        L.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        L.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
        // Must come last. Read first, it would turn "&amp;lt;" into "&lt;" and then into "<",
        // instead of the intended text "&lt;".
        L.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        Lines << L;
    }
    return Lines;
}

TWBGoogleMaps::TWBGoogleMaps(QWidget* HostedBrowser)
{
    lvMarkers = new QListWidget(HostedBrowser);
    lvMarkers->setObjectName(QStringLiteral("lvMapMarkers"));
    lvMarkers->setFrameShape(QFrame::NoFrame);  // no 3-D border
    lvMarkers->setWordWrap(true);
    lvMarkers->setSpacing(3);
    lvMarkers->setAlternatingRowColors(true);
    // Without a host the list is a window of its own and joins no layout.
    if (HostedBrowser) {
        auto* L = qobject_cast<QVBoxLayout*>(HostedBrowser->layout());
        if (!L) {
            L = new QVBoxLayout(HostedBrowser);
            L->setContentsMargins(0, 0, 0, 0);
        }
        L->addWidget(lvMarkers);
    }
    // The list is also the context object, so the connection ends with it and the captured this is
    // not used after the destructor.
    QObject::connect(lvMarkers, &QListWidget::itemActivated, lvMarkers,
                     [this](QListWidgetItem* Item) { OpenMarker(lvMarkers->row(Item)); });
}

TWBGoogleMaps::~TWBGoogleMaps()
{
    delete lvMarkers;
}

void TWBGoogleMaps::LoadDefaultGoogleMapsDocument(const QString& address, const QString& title, const QString& language)
{
    // The functions before initialize() are page text only. Of the script, just the body of
    // initialize() is run here, through InitializeBody.
    QStringList H;
    H << QStringLiteral("<!DOCTYPE html>") << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral("<meta name=\"viewport\" content=\"initial-scale=1.0, user-scalable=yes\" />")
      << QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\" />")
      << QStringLiteral("<script type=\"text/javascript\">") << QStringLiteral("//<![CDATA[")
      << QStringLiteral("var map;") << QStringLiteral("var latlngbounds;") << QStringLiteral("var markersArray = [];")
      << QStringLiteral("function clearOverlays() {")
      << QStringLiteral("  for (var i = 0; i < markersArray.length; i++) { markersArray[i].setMap(null); }")
      << QStringLiteral("}")
      << QStringLiteral("function showAddress(myaddress, jumptopos, title) {")
      << QStringLiteral("  new google.maps.Geocoder().geocode({address: myaddress}, function(results, status) {")
      << QStringLiteral("    if (status != google.maps.GeocoderStatus.OK) { alert(\"Geocode error: \" + status); return; }")
      << QStringLiteral("    var loc = results[0].geometry.location;")
      << QStringLiteral("    if (jumptopos) { map.setCenter(loc); } else { latlngbounds.extend(loc); map.fitBounds(latlngbounds); }")
      << QStringLiteral("    var marker = new google.maps.Marker({map: map, position: loc, title: myaddress});")
      << QStringLiteral("    markersArray.push(marker);")
      << QStringLiteral("    if (title) { var info = new google.maps.InfoWindow({content: title, position: loc});"
                        " info.open(map); markersArray.push(info); }")
      << QStringLiteral("  });")
      << QStringLiteral("}")
      << QStringLiteral("function initialize() {")
      << QStringLiteral("map = new google.maps.Map(document.getElementById(\"map_canvas\"), "
                        "{zoom: 13, mapTypeId: google.maps.MapTypeId.ROADMAP});")
      << QStringLiteral("latlngbounds = new google.maps.LatLngBounds();");
    // Without an address the map shows its default place, without an info text.
    if (!address.isEmpty())
        H << QStringLiteral("showAddress(") + ScriptStringLiteral(address) + QStringLiteral(", true, ")
                 + ScriptStringLiteral(title) + QStringLiteral(");");
    else
        H << QStringLiteral("showAddress(\"berlin\", true);");
    // The onload attribute must keep exactly this spelling, since InitializeBody looks for it. The
    // language is escaped because it stands inside an attribute value.
    H << QStringLiteral("}") << QStringLiteral("//]]>") << QStringLiteral("</script>") << QStringLiteral("</head>")
      << QStringLiteral("<body onload=\"initialize()\" style=\"margin:0\">")
      << QStringLiteral("<div id=\"map_canvas\" data-region=\"") + MapInfoEscape(language)
             + QStringLiteral("\" style=\"width:100%; height:100%\"></div>")
      << QStringLiteral("</body>") << QStringLiteral("</html>");
    LoadHTML(H.join(QStringLiteral("\r\n")));
    // Set even when the page's script failed, since LoadHTML keeps such errors to itself;
    // MapExists tells whether a map came up.
    fLoadedGoogleMaps = true;
}

void TWBGoogleMaps::LoadHTML(const QString& HTMLCode)
{
    FDocument = HTMLCode;
    // Starts empty, so a page without a runnable initialize() also clears the old markers, centre
    // and bounds.
    TPageState State;
    const QString Init = InitializeBody(HTMLCode);
    if (!Init.isNull()) {
        try {
            RunScript(Init, State);
        } catch (const Exception&) {
            // Drops what the script had changed before it failed, so that no half-built map is
            // shown.
            State = TPageState();  // the page's own error stays in the page
        }
    }
    FMapExists = State.MapExists;
    FCenter = State.Center;
    FMarkers = State.Markers;
    FBounds = State.Bounds;
    Refresh();
}

void TWBGoogleMaps::ExecJS(const QString& javascript)
{
    if (FDocument.isEmpty())
        return;  // no HTML document: nothing happens
    // The script works on a copy. When RunScript throws, the assignments below are skipped and the
    // view keeps its old state.
    TPageState State{FMapExists, FCenter, FMarkers, FBounds};
    RunScript(javascript, State);
    FMapExists = State.MapExists;
    FCenter = State.Center;
    FMarkers = State.Markers;
    FBounds = State.Bounds;
    Refresh();
}

void TWBGoogleMaps::FocusWebBrowser()
{
    if (!FDocument.isEmpty())
        lvMarkers->setFocus();
}

QString TWBGoogleMaps::MarkerURL(int Index) const
{
    // Takes any index, including the -1 that a list reports for an item it does not hold.
    if (Index < 0 || Index >= FMarkers.size())
        return QString();
    return MapSearchURL(FMarkers[Index].Address);
}

bool TWBGoogleMaps::OpenMarker(int Index)
{
    const QString U = MarkerURL(Index);
    return !U.isEmpty() && ShellOpen(U);
}

void TWBGoogleMaps::Refresh()
{
    lvMarkers->clear();
    // One row per marker in the order of FMarkers: OpenMarker uses the row number as the index, so
    // the list must not be sorted or filtered.
    for (const TMapMarker& M : FMarkers) {
        QStringList Lines{M.Address};
        if (!M.Title.isEmpty())
            Lines << MapInfoLines(M.Title);
        // Giving the list as parent appends the item and hands it over; clear() above deletes the
        // items of the previous round.
        auto* Item = new QListWidgetItem(Lines.join(u'\n'), lvMarkers);
        Item->setToolTip(M.Address);
    }
}

} // namespace kl
