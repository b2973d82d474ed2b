package com.easyndk.classes;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;

// The host class as the phone's application layer declares it, with test switches for how
// it answers: not at all, echo at once, echo from a second Java thread, or throw.
public class AndroidNDKHelper {
    static {
        System.loadLibrary("mzo");
    }

    public static final int SILENT = 0;
    public static final int ECHO = 1;
    public static final int ECHO_FROM_THREAD = 2;
    public static final int THROW = 3;
    public static final int ECHO_FROM_WORKER = 4;
    public static final int COUNT_ONLY = 5;

    public static volatile int mode = SILENT;
    private static final List<String> received = new ArrayList<>();
    private static Thread lastThread;
    private static int counted;
    private static final LinkedBlockingQueue<String> workQueue = new LinkedBlockingQueue<>();
    private static Thread worker;

    public static native void CPPNativeCallHandler(String json);
    public static native String cpp2n(String json);

    public static void RecieveCppMessage(String json) {
        if (mode == COUNT_ONLY) {
            counted++;
            return;
        }
        synchronized (received) {
            received.add(json);
        }
        switch (mode) {
            case ECHO:
                CPPNativeCallHandler(json);
                break;
            case ECHO_FROM_THREAD: {
                Thread t = new Thread(() -> CPPNativeCallHandler(json));
                t.start();
                lastThread = t;
                break;
            }
            case THROW:
                throw new IllegalStateException("host failure");
            case ECHO_FROM_WORKER:
                startWorker();
                workQueue.add(json);
                break;
            default:
                break;
        }
    }

    // One long-lived host thread, as the phone's UI thread would answer.
    private static synchronized void startWorker() {
        if (worker != null) return;
        worker = new Thread(() -> {
            try {
                for (;;) CPPNativeCallHandler(workQueue.take());
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        });
        worker.setDaemon(true);
        worker.start();
    }

    public static int counted() {
        return counted;
    }

    public static void joinLastThread() throws InterruptedException {
        if (lastThread != null) lastThread.join();
    }

    public static int receivedCount() {
        synchronized (received) {
            return received.size();
        }
    }

    public static String lastReceived() {
        synchronized (received) {
            return received.isEmpty() ? null : received.get(received.size() - 1);
        }
    }

    public static void clearReceived() {
        synchronized (received) {
            received.clear();
        }
    }

    // Calls the natives from Java, the way the host shell does.
    public static void deliver(String json) {
        CPPNativeCallHandler(json);
    }

    public static String request(String json) {
        return cpp2n(json);
    }

    public static String codePoints(String s) {
        if (s == null) return "null";
        StringBuilder b = new StringBuilder();
        s.codePoints().forEach(cp -> b.append(Integer.toHexString(cp)).append(' '));
        return b.toString().trim();
    }
}
