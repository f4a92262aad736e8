/* Preloaded into zvk-installer by the GUI tests: records the texts the
 * program puts into its error dialog (title, label, message) in the file
 * named by DIALOG_SPY_LOG, one "what=text" record each, then calls GTK. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <gtk/gtk.h>

static void record(const char* what, const char* text, long length) {
    const char* path = getenv("DIALOG_SPY_LOG");
    if (path == NULL || text == NULL) {
        return;
    }
    FILE* file = fopen(path, "a");
    if (file == NULL) {
        return;
    }
    fprintf(file, "%s=", what);
    if (length < 0) {
        fputs(text, file);
    } else {
        fwrite(text, 1, (size_t)length, file);
    }
    fputs("\n--\n", file);
    fclose(file);
}

void gtk_window_set_title(GtkWindow* window, const gchar* title) {
    void (*real)(GtkWindow*, const gchar*) =
        (void (*)(GtkWindow*, const gchar*))dlsym(RTLD_NEXT, "gtk_window_set_title");
    record("title", title, -1);
    real(window, title);
}

void gtk_label_set_label(GtkLabel* label, const gchar* text) {
    void (*real)(GtkLabel*, const gchar*) = (void (*)(GtkLabel*, const gchar*))dlsym(RTLD_NEXT, "gtk_label_set_label");
    record("label", text, -1);
    real(label, text);
}

void gtk_text_buffer_set_text(GtkTextBuffer* buffer, const gchar* text, gint length) {
    void (*real)(GtkTextBuffer*, const gchar*, gint) =
        (void (*)(GtkTextBuffer*, const gchar*, gint))dlsym(RTLD_NEXT, "gtk_text_buffer_set_text");
    record("text", text, length);
    real(buffer, text, length);
}
