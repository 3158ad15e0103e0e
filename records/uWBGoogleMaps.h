#pragma once
// The map view of the client manager. No browser engine runs here and no
// map service is reached: the view keeps the page the program builds and the
// scripts it runs, and shows the markers those scripts place as a local list
// (address, and the info text with "<br>" as a line break). Activating a
// marker opens the map service's search page for its address in the desktop
// browser, only while the service's search address is set (https only).
//
// The scripts understood are those the program writes: clearOverlays(),
// the reset of the bounds, showAddress(address, jump[, title]) with
// double-quoted script strings, and these inside "if (map) { … }" or
// "if (typeof map != "undefined") { … }". Anything else fails as a failed
// script does: ExecJS raises an Exception and nothing of the script runs.

#include <QList>
#include <QString>

class QListWidget;
class QWidget;

namespace kl {

// One marker on the map: the address it stands for and its info text
// (HTML, "<br>" for a line break; empty: none).
struct TMapMarker {
    QString Address;
    QString Title;
    bool Jump = false;
};

// Data text made safe for an info window: &, <, >, " and ' as entities.
QString MapInfoEscape(const QString& Text);
// The plain lines of an info text: "<br>" breaks the line, entities are
// read back, no other markup is taken as such.
QStringList MapInfoLines(const QString& Html);

class TWBGoogleMaps {
public:
    // The view inside the host control (the "browser" of the window).
    explicit TWBGoogleMaps(QWidget* HostedBrowser);
    ~TWBGoogleMaps();
    TWBGoogleMaps(const TWBGoogleMaps&) = delete;
    TWBGoogleMaps& operator=(const TWBGoogleMaps&) = delete;

    bool LoadedGoogleMaps() const { return fLoadedGoogleMaps; }

    // Builds the page for one address and info text (language: the region
    // code of the page), loads it and marks the view loaded.
    void LoadDefaultGoogleMapsDocument(const QString& address, const QString& title, const QString& language);
    // Replaces the document: the markers go, and the page's initialize()
    // runs when its body's onload names it; an error in it stays inside the
    // page (no map then), as in a browser.
    void LoadHTML(const QString& HTMLCode);
    // Runs the script in the loaded page; an Exception when it fails (then
    // nothing of it has run).
    void ExecJS(const QString& javascript);
    // Gives the marker list the keyboard focus.
    void FocusWebBrowser();

    // The page's text, the markers on the map, and the centre of the last
    // jump (empty: none).
    const QString& Document() const { return FDocument; }
    QList<TMapMarker> Markers() const { return FMarkers; }
    QString Center() const { return FCenter; }
    // Whether the page's variable map exists (a page with a map was loaded).
    bool MapExists() const { return FMapExists; }
    // The map service's search page for a marker ("" while no search
    // address is set), and opening it through the desktop.
    QString MarkerURL(int Index) const;
    bool OpenMarker(int Index);

    QListWidget* List() const { return lvMarkers; }

private:
    void Refresh();

    QListWidget* lvMarkers = nullptr;
    bool fLoadedGoogleMaps = false;
    bool FMapExists = false;
    QString FDocument;
    QString FCenter;
    QList<TMapMarker> FMarkers;
    QStringList FBounds;
};

} // namespace kl
