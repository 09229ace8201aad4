/*
 * Decides whether a process belongs to the system or to the user's own programs, from its owner
 * and its executable name. The owner is judged first; a process of the current user, or of an
 * unknown one, is then looked up by name in a fixed set and a short list of prefixes. The display
 * servers are a set of their own that is merged into the session set, so a name added there counts
 * for both questions. The sets are built on first use and not changed afterwards.
 */
#include "platform/systemprograms.h"

#include <QStringList>
#include <unistd.h>

namespace kv::platform {

// The real user id, the same kind ProcEntry::uid holds, so the two can be compared. uid_t is
// unsigned on Linux, and widening it to 64 bits keeps every id at 0 or above, which leaves -1 free
// to mean unknown.
qint64 currentUid() {
    return static_cast<qint64>(::getuid());
}

const QSet<QString>& sessionProgramNames() {
    // Built once, on the first call; C++ makes that initialization thread-safe, and later calls
    // return the same set. It calls displayServerNames() while being built, so that function must
    // not call back into this one. Names such as gnome-shell and sway come in through the union
    // and need no entry here; one in both lists, such as cinnamon, is kept once.
    static const QSet<QString> names =
        QSet<QString>{
            // window managers and compositing helpers besides the display servers
            QStringLiteral("kwin_wayland_wrapper"),
            QStringLiteral("openbox"),
            QStringLiteral("i3"),
            QStringLiteral("picom"),
            // shells, panels, docks and notification centres
            QStringLiteral("plasmashell"),
            QStringLiteral("cinnamon"),
            QStringLiteral("xfce4-panel"),
            QStringLiteral("wrapper-1.0"), // xfce4-panel's plugins, each in a wrapper of its own
            QStringLiteral("wrapper-2.0"),
            QStringLiteral("xfdesktop"),
            QStringLiteral("mate-panel"),
            QStringLiteral("lxqt-panel"),
            QStringLiteral("budgie-panel"),
            QStringLiteral("waybar"),
            QStringLiteral("gnome-shell-calendar-server"),
            QStringLiteral("xfce4-notifyd"),
            QStringLiteral("dunst"),
            QStringLiteral("mako"),
            QStringLiteral("notification-daemon"),
            QStringLiteral("cosmic-panel"),
            // session managers and the login screen
            QStringLiteral("gnome-session-binary"),
            QStringLiteral("gnome-session"),
            QStringLiteral("gnome-session-ctl"),
            QStringLiteral("gnome-session-init-worker"),
            QStringLiteral("ksmserver"),
            QStringLiteral("startplasma-wayland"),
            QStringLiteral("startplasma-x11"),
            QStringLiteral("plasma_session"),
            QStringLiteral("xfce4-session"),
            QStringLiteral("xfsettingsd"),
            QStringLiteral("cinnamon-session"),
            QStringLiteral("cinnamon-session-binary"),
            QStringLiteral("mate-session"),
            QStringLiteral("lxqt-session"),
            QStringLiteral("lxsession"),
            QStringLiteral("gdm"),
            QStringLiteral("gdm3"),
            QStringLiteral("gdm-wayland-session"),
            QStringLiteral("gdm-x-session"),
            QStringLiteral("gdm-session-worker"),
            QStringLiteral("sddm"),
            QStringLiteral("sddm-helper"),
            QStringLiteral("lightdm"),
            QStringLiteral("systemd"),
            QStringLiteral("systemd-logind"),
            QStringLiteral("kded5"),
            QStringLiteral("kded6"),
            QStringLiteral("kglobalaccel5"),
            QStringLiteral("kglobalacceld"),
            QStringLiteral("kactivitymanagerd"),
            QStringLiteral("polkit-gnome-authentication-agent-1"),
            QStringLiteral("polkit-kde-authentication-agent-1"),
            QStringLiteral("polkit-mate-authentication-agent-1"),
            QStringLiteral("lxpolkit"),
            QStringLiteral("xfce-polkit"),
            QStringLiteral("lxqt-policykit-agent"),
            // sound
            QStringLiteral("pipewire"),
            QStringLiteral("pipewire-pulse"),
            QStringLiteral("wireplumber"),
            QStringLiteral("pulseaudio"),
            // message bus, settings, keyring, portals, accessibility, input methods, search index
            QStringLiteral("dbus-daemon"),
            QStringLiteral("dbus-broker"),
            QStringLiteral("dbus-broker-launch"),
            QStringLiteral("dconf-service"),
            QStringLiteral("xfconfd"),
            QStringLiteral("gnome-keyring-daemon"),
            QStringLiteral("ssh-agent"), // ending it drops the keys every open terminal relies on
            QStringLiteral("gcr-ssh-agent"),
            QStringLiteral("gpg-agent"),
            QStringLiteral("kwalletd"),
            QStringLiteral("kwalletd5"),
            QStringLiteral("kwalletd6"),
            QStringLiteral("ksecretd"),
            QStringLiteral("xdg-desktop-portal"),
            QStringLiteral("xdg-desktop-portal-gnome"),
            QStringLiteral("xdg-desktop-portal-gtk"),
            QStringLiteral("xdg-desktop-portal-kde"),
            QStringLiteral("xdg-desktop-portal-wlr"),
            QStringLiteral("xdg-desktop-portal-hyprland"),
            QStringLiteral("xdg-document-portal"),
            QStringLiteral("xdg-permission-store"),
            QStringLiteral("at-spi-bus-launcher"),
            QStringLiteral("at-spi2-registryd"),
            QStringLiteral("ibus-daemon"),
            QStringLiteral("ibus-x11"),
            QStringLiteral("ibus-portal"),
            QStringLiteral("ibus-extension-gtk3"),
            QStringLiteral("ibus-engine-simple"),
            QStringLiteral("ibus-engine-hangul"),
            QStringLiteral("fcitx5"),
            QStringLiteral("fcitx"),
            QStringLiteral("tracker-miner-fs-3"),
            QStringLiteral("tracker-extract-3"),
            QStringLiteral("localsearch-3"),
            QStringLiteral("localsearch-extractor-3"),
            QStringLiteral("baloo_file"),
            QStringLiteral("baloo_file_extractor"),
            QStringLiteral("evolution-source-registry"),
            QStringLiteral("goa-daemon"),
            QStringLiteral("goa-identity-service"),
            QStringLiteral("upowerd"),
            QStringLiteral("xdg-desktop-portal-cosmic"),
        }
            .unite(displayServerNames());
    return names;
}

// Expects the bare executable name in its exact case: "/usr/bin/openbox" or "Openbox" would not
// match, so a caller holding a path has to cut off the folder first.
bool isSessionProgram(const QString& name) {
    if (sessionProgramNames().contains(name)) return true;
    // The settings daemons of GNOME and the virtual file system helpers come in families.
    static const QStringList prefixes{QStringLiteral("gsd-"), QStringLiteral("gvfs"), QStringLiteral("csd-"),
                                      QStringLiteral("msd-")};
    // The hyphen is part of three of the prefixes: "gsd-power" matches, "gsd" alone does not.
    // "gvfs" has none, so it takes in both "gvfsd" and "gvfs-udisks2-volume-monitor". A prefix
    // also claims names nobody listed, so a short new one could catch ordinary apps.
    for (const QString& prefix : prefixes)
        if (name.startsWith(prefix)) return true;
    return false;
}

// Narrower than isSessionProgram: "sway" is in both, while "waybar" is a session program but no
// display server. The match is exact, with no prefixes.
bool isDisplayServer(const QString& name) {
    return displayServerNames().contains(name);
}

const QSet<QString>& displayServerNames() {
    // Each name here also becomes a session program through the union in sessionProgramNames(), so
    // an entry changes the answer of isSystemProgram too.
    static const QSet<QString> names{
        QStringLiteral("Xorg"),        QStringLiteral("X"),       QStringLiteral("Xwayland"),
        QStringLiteral("gnome-shell"), QStringLiteral("mutter"),  QStringLiteral("kwin_wayland"),
        QStringLiteral("kwin_x11"),    QStringLiteral("weston"),  QStringLiteral("sway"),
        QStringLiteral("Hyprland"),    QStringLiteral("wayfire"), QStringLiteral("labwc"),
        QStringLiteral("river"),       QStringLiteral("niri"),    QStringLiteral("xfwm4"),
        QStringLiteral("muffin"),      QStringLiteral("marco"),   QStringLiteral("cinnamon"),
        QStringLiteral("cosmic-comp"),
    };
    return names;
}

bool isSystemProgram(qint64 uid, const QString& name) {
    // For user 1000, a process of uid 0 is the system's whatever its name. With uid -1 the owner
    // decides nothing and the name is asked. When this program itself runs as root, root's
    // processes are no longer another user's, so they too are judged by name alone.
    if (uid >= 0 && uid != currentUid()) return true;
    // Reached for our own processes and those of unknown owner: "plasmashell" gives true,
    // "firefox" false.
    return isSessionProgram(name);
}

// This name is in neither set and under no prefix, so isSystemProgram(-1, kernelProgramName()) is
// false; code that wants the kernel's entry treated as the system's has to compare with this name
// itself.
QString kernelProgramName() {
    return QStringLiteral("kernel_task");
}

} // namespace kv::platform
