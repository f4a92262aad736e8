package bench;

import java.io.File;
import java.io.IOException;
import java.util.concurrent.CountDownLatch;

/**
 * A service whose start runs until stop is called; stop returns at once.
 * When an argument is given, start creates that file once it is running,
 * so the benchmark knows when the service is up.
 */
public final class StopWaitService {
    private static final CountDownLatch STOPPED = new CountDownLatch(1);

    private StopWaitService() {
    }

    public static void start(String[] args) throws IOException, InterruptedException {
        if (args.length > 0) {
            new File(args[0]).createNewFile();
        }
        STOPPED.await();
    }

    public static void stop(String[] args) {
        STOPPED.countDown();
    }
}
