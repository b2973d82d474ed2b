package com.easyndk.classes;

import java.util.ArrayList;
import java.util.List;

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

    public static volatile int mode = SILENT;
    private static final List<String> received = new ArrayList<>();
    private static Thread lastThread;

    public static native void CPPNativeCallHandler(String json);
    public static native String cpp2n(String json);

    public static void RecieveCppMessage(String json) {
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
            default:
                break;
        }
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
