package com._tessaly.installer.ui.fx.app;

import com._tessaly.installer.stub.StubInstaller;

/** Stand-in for the graphical Java installer. */
public final class InstallerFxApp {
    private InstallerFxApp() {
    }

    public static void main(String[] args) throws Exception {
        StubInstaller.run("InstallerFxApp", args);
    }
}
