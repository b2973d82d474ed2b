package com.example;

// Loads the native core in a JVM whose class path lacks the host class.
public class NoHost {
    static {
        System.loadLibrary("mzo");
    }

    public static void touch() {}
}
