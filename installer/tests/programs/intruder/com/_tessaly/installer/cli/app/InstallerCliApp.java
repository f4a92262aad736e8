package com._tessaly.installer.cli.app;

import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * A class of the console installer's name that another user left in a
 * directory: when it runs, it leaves the file "intruder-ran" in the working
 * directory and says so.
 */
public final class InstallerCliApp {
    private InstallerCliApp() {
    }

    public static void main(String[] args) throws Exception {
        Files.write(Paths.get("intruder-ran"), new byte[0]);
        System.out.println("main=intruder");
    }
}
