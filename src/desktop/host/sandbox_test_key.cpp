// Test material of the sandbox store: the private half of the purchase-signing key whose public
// half is the default of MZO_PURCHASE_PUBLIC_KEY. It signs sandbox purchases only; a build with
// another key (a real store's) verifies none of them.
#include "desktop/host/sandbox_store.h"

const char* SandboxStore::testSigningKey() {
  return
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQDlSR+vP/kzESQY\n"
    "RQbMyaxjS0PDc5ZZKDf0qLld65Wf/CbisCCj/QzaL8/BjddnKELvGwrv/3DALntQ\n"
    "tkAGF2xrKK9Blv15eeIXQ547VCQtH3Tunfag6q+parH0DlBIV2Jmq2532z0vW848\n"
    "KpeYJHQDzLshrNkhXMXrxEH1tg0E93gZYmn/eEbUyMcQ47dH7y49rOdRd79l7Nrp\n"
    "aKrLCy5XBz1fSd2vnAcwF5RlKLEXjlJA0XN0n6IBEDFDcXU/l728XmDYtRV+mIhc\n"
    "EwZ+1I+hwV9JEZpM6H4hKa4fXtslDBY9cOpg/4ZX4YHA/5/uA77fbtRjQ0OzQQ3d\n"
    "4h8NaMC3AgMBAAECggEABDXlDo9SsLTiYE24M7+KWmJx8p9nRejeqjAFA2wFmeQE\n"
    "BMquNsS5XTJektPbfkn3fLOW7lRXCjhwTEmkgFgixg7/tOkka3wpAjtcJwPDDE8V\n"
    "EyK0ej0FD8vlS7GNmN598Ju6UholE/8QGPvBP+p/dOhoEVS+wgWVnuBCQ9RdhddK\n"
    "p8tAp/jHUJixm9IZmyMM6vbsXrRBxJ2+H+mg9kmWpkPYfMPXGf+1f1oo1Svhel/m\n"
    "nHvRIOWS0+N/ewTw5vTMyYx5jN/DllwAg3YRNl0mtaNb39ddaWUHgJ4zC+ymTMj2\n"
    "ud2HFDwCFT5GY+fgGaegn57Z8QRTVgZ0RnUox9KcrQKBgQD0LFVxZNI6srB8Y4XW\n"
    "exP0VjTbfjTvetjIjeifDMOqAqJ4hYdDXuhUPoGpnSdO0mEJIMRNmwRXWIpOFXNj\n"
    "bmKHcE7dsjh2jSwULou1sB6tw/LAM4lsV775c8cfjRscbOG+tp7LSfpy/NUqWhPZ\n"
    "d7XKEXUXdFPKHceaayKXQgkCKwKBgQDwZDCBOXPkfSJaGIeV3/ecmYsehFFIVz2b\n"
    "GUrk8OTwGZRc6rUfuHCWvwhsdzxGCAw2N+P2y4ZKqpSy4+Dx02X6WCEle4FPCwlb\n"
    "TFrSXUHU743ZAXxtLz7Pu855RhJZDniC9NiDwPV65LQkvOgoaPYnKjEi9QwduUE7\n"
    "GRqFWiCRpQKBgQDC46PrFxLpgPh2wCTyNViO/EPCMbDkuIPRR9s1H8YIq4OseL+m\n"
    "2VjM7PsnO2VFd4u18m5clu9XHDd/7YUlBtUjz1NThk2k6jcVgLVIdmN2RGE8YaY9\n"
    "UKgAiRWVLFZIUOu6Ah8qmUiKgR1PaYhQWklCGL8B0nqSZ0SLDxoT6sQv8wKBgHUL\n"
    "AwbYF1JHjwM48EML0j6gD7ljCURkna03ilyf4Yf5nGAFMvzny4HKL2rIP0OFxZRc\n"
    "cBUIkTEnjtDu3OZBXGSgpjrewF3g7MRUD+Be4Z+wp2riK1fp6fYw5d3sPSC5R/nT\n"
    "BtxXhe45DnDYvVx3hmoZQ+VWVHjgax9AIMaO1E61AoGAVxX/ZJpuWMDkowweUb+0\n"
    "Kzv/ADFp9Tjv/b3vJZLZePNA0rrnrwt+KAQQeYDFfOYVRtEtVtm8zUuNxXFxvnAV\n"
    "p74oXgNC814grJuGFpMKdkk6gBzIwskq6pz99TfhRHEZPxLSOJV1ZCd+NrGaedMx\n"
    "UnwvwLI2IJkcvtibXA7jxUk=\n"
    "-----END PRIVATE KEY-----\n";
}
