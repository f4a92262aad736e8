package com._tessaly.installer.stub;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.io.UnsupportedEncodingException;
import java.lang.management.ManagementFactory;

/**
 * Stand-in for the Java installer: prints what it received (arguments, the
 * installer's variables, the class path, the JVM options), one "key=value"
 * line each, then does what STUB_INSTALLER_ACTION asks: nothing (return),
 * "throw" (an exception escapes main) or "exit:N" (System.exit(N)).
 */
public final class StubInstaller {
    private StubInstaller() {
    }

    public static void run(String mainClass, String[] args) throws UnsupportedEncodingException {
        PrintStream out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, "UTF-8");
        out.println("main=" + mainClass);
        out.println("argc=" + args.length);
        for (int i = 0; i < args.length; i++) {
            out.println("arg[" + i + "]=" + args[i]);
        }
        out.println("env.QVX_INSTALLER_LOGS=" + System.getenv("QVX_INSTALLER_LOGS"));
        out.println("env.QVX_INSTALLER_SOURCE=" + System.getenv("QVX_INSTALLER_SOURCE"));
        out.println("classpath=" + System.getProperty("java.class.path"));
        for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            out.println("jvm=" + option);
        }
        out.println("done=");
        out.flush();
        String action = System.getenv("STUB_INSTALLER_ACTION");
        if ("throw".equals(action)) {
            throw new IllegalStateException("stub installer failure");
        }
        if (action != null && action.startsWith("exit:")) {
            System.exit(Integer.parseInt(action.substring(5)));
        }
    }
}
