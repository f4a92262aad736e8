package javafx.application;

/** Stand-in that only lets the installer's JavaFX probe find the class. */
public abstract class Application {
}
