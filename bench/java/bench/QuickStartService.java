package bench;

/** A service whose start and stop return at once. */
public final class QuickStartService {
    private QuickStartService() {
    }

    public static void start(String[] args) {
    }

    public static void stop(String[] args) {
    }
}
