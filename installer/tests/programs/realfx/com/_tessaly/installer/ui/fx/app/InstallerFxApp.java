package com._tessaly.installer.ui.fx.app;

import java.util.List;

import javafx.application.Application;
import javafx.application.Platform;
import javafx.scene.Scene;
import javafx.scene.layout.Pane;
import javafx.stage.Stage;

/**
 * Stand-in for the graphical Java installer built on the real JavaFX: starts
 * the toolkit, shows a window, reports what it got as "key=value" lines and
 * closes itself.
 */
public final class InstallerFxApp extends Application {
    public static void main(String[] args) {
        System.out.println("main=InstallerFxApp");
        Application.launch(InstallerFxApp.class, args);
        System.out.println("done=");
    }

    @Override
    public void start(Stage stage) {
        List<String> args = getParameters().getRaw();
        for (int i = 0; i < args.size(); i++) {
            System.out.println("arg[" + i + "]=" + args.get(i));
        }
        stage.setTitle("Velmora Installer");
        stage.setScene(new Scene(new Pane(), 320, 200));
        stage.show();
        System.out.println("shown=" + stage.isShowing());
        // Leaves once the window is up and the start method has returned.
        Platform.runLater(Platform::exit);
    }
}
