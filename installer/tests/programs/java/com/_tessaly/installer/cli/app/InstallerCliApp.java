package com._tessaly.installer.cli.app;

import com._tessaly.installer.stub.StubInstaller;

/** Stand-in for the console Java installer. */
public final class InstallerCliApp {
    private InstallerCliApp() {
    }

    public static void main(String[] args) throws Exception {
        StubInstaller.run("InstallerCliApp", args);
    }
}
