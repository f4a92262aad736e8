// Window utilities of the installer programs. The graphical build
// (INSTALLER_GUI=1) tests for a display with GTK 3 and shows errors in a modal
// dialog loaded from the resource bundle compiled into the program; the
// console build has no window system at all.
//
// GDK is kept to its X11 backend: the JavaFX toolkit that later runs in this
// process works on X11 only and takes GDK's default display as an X display.
// Left free, GTK prefers Wayland on a desktop that offers both, and JavaFX
// then crashes the process; without an X display the installer reports that
// no window system is usable, as it does on a machine with no display.
#include "PosixWindowUtils.h"

#if INSTALLER_GUI

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>

#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

const char* const ERROR_DIALOG_RESOURCE = "/org/qvx/Installer/error_dialog.glade";

// Must precede the first GTK initialisation; later calls have no effect.
void allowOnlyX11() {
    gdk_set_allowed_backends("x11");
}

// The exit code of the report whose dialog is being shown.
int lostDisplayExitCode = 0;

// Xlib calls this when the connection to the X server is gone; it must not
// return. GDK's own handler ends the process with 1, which would hide the
// code of the error being reported. The message is already on standard error.
int onDisplayLost(Display* /*display*/) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(lostDisplayExitCode);
}

// Installs onDisplayLost for a scope and puts the previous handler back, so
// that the JavaFX toolkit that may run later in this process meets GDK's.
class DisplayLossGuard {
public:
    explicit DisplayLossGuard(int exitCode) {
        lostDisplayExitCode = exitCode;
        previous = XSetIOErrorHandler(onDisplayLost);
    }
    ~DisplayLossGuard() { XSetIOErrorHandler(previous); }
    DisplayLossGuard(const DisplayLossGuard&) = delete;
    DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;

private:
    XIOErrorHandler previous;
};

} // namespace

// Ends gtk_dialog_run of the dialog passed as user data.
extern "C" void onErrorDialogButtonClicked(GtkButton* /*button*/, gpointer dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), 0);
}

bool PosixWindowUtils::isWindowManagerStarted() {
    allowOnlyX11();
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

void PosixWindowUtils::showErrorDialog(const std::wstring& message, int exitCodeIfDisplayLost) {
    allowOnlyX11();
    gtk_init(nullptr, nullptr);
    // Also covers a connection lost before this call: GDK notices it at the
    // first request the dialog makes.
    DisplayLossGuard displayLoss(exitCodeIfDisplayLost);
    GtkBuilder* builder = gtk_builder_new();
    GError* error = nullptr;
    if (gtk_builder_add_from_resource(builder, ERROR_DIALOG_RESOURCE, &error) == 0) {
        // The bundle is part of the program; this only happens to a broken
        // build. The message has already gone to standard error.
        g_error_free(error);
        g_object_unref(builder);
        return;
    }
    GtkDialog* dialog = GTK_DIALOG(gtk_builder_get_object(builder, "ERROR_DIALOG"));
    GtkTextView* text = GTK_TEXT_VIEW(gtk_builder_get_object(builder, "ERROR_DIALOG_TEXT"));
    GtkLabel* label = GTK_LABEL(gtk_builder_get_object(builder, "ERROR_DIALOG_LABEL"));
    GtkButton* button = GTK_BUTTON(gtk_builder_get_object(builder, "ERROR_DIALOG_BUTTON"));

    gtk_label_set_label(label, toUtf8(LocalizationSupport::getMessage("IDS_ERROR_DIALOG_LABEL")).c_str());

    // Plain text: the message is never interpreted as markup.
    std::string utf8Message = toUtf8(message);
    GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
    gtk_text_buffer_set_text(buffer, utf8Message.c_str(), static_cast<gint>(utf8Message.size()));
    gtk_text_view_set_buffer(text, buffer);
    g_object_unref(buffer);

    gtk_window_set_title(GTK_WINDOW(dialog), toUtf8(LocalizationSupport::getMessage("IDS_ERROR_DIALOG_TITLE")).c_str());
    g_signal_connect_data(button, "clicked", G_CALLBACK(onErrorDialogButtonClicked), dialog, nullptr,
                          static_cast<GConnectFlags>(0));

    // Runs until the button is pressed or the window is closed.
    gtk_dialog_run(dialog);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    g_object_unref(builder);
}

#else

bool PosixWindowUtils::isWindowManagerStarted() {
    return false;
}

void PosixWindowUtils::showErrorDialog(const std::wstring& /*message*/, int /*exitCodeIfDisplayLost*/) {}

#endif
