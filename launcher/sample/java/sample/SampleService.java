package sample;

import java.util.Arrays;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * A minimal service for the launcher: start() runs until stop() or
 * stopFast() is called, printing a heartbeat every few seconds.
 */
public final class SampleService {
    private static final CountDownLatch STOPPED = new CountDownLatch(1);

    private SampleService() {
    }

    public static void start(Map<String, Object> properties, String[] args) throws InterruptedException {
        System.out.println("Sample service started on thread " + Thread.currentThread().getName()
                + " with arguments " + Arrays.toString(args) + " and properties " + properties);
        int beat = 0;
        while (!STOPPED.await(3, TimeUnit.SECONDS)) {
            beat++;
            System.out.println("Sample service is running (" + beat + ")");
        }
        System.out.println("Sample service finished its work");
    }

    public static void stop(String[] args) {
        System.out.println("Sample service: stop requested on thread " + Thread.currentThread().getName());
        STOPPED.countDown();
    }

    public static void stopFast(String[] args) {
        System.out.println("Sample service: fast stop requested");
        STOPPED.countDown();
    }
}
