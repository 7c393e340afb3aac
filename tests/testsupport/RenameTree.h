#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// A small source tree in the ways real code spells names, the renames a user makes over it
// with All Spellings (a sets file's lines), and the tree they must give: the same in the
// windows and the batch command.
struct RenameTree {
    static QByteArray setsFile()
    {
        return "mbed_tls,wolf_ssl,#all-spellings\n"
               "user_id,account_id,#all-spellings #whole-words #no-kebab\n"
               "http_server,web_host,#all-spellings\n"
               "xml_http_request,json_fetch,#all-spellings\n";
    }

    static QMap<QString, QByteArray> before()
    {
        return {{"src/tls.c", "#include \"mbedtls/ssl.h\"\n"
                              "#ifdef MBEDTLS_SSL_H\n"
                              "static mbedTLS_context ctx; /* MbedTLS, mbed-tls */\n"
                              "int n = user-id; int user_id = getUserID(userId);\n"
                              "#endif\n"},
                {"app/server.py", "class HTTPServer:\n"
                                  "    def __init__(self, user_id):\n"
                                  "        self.http_server = HttpServer(USER_ID, userID)\n"},
                {"web/page.js", "const req = new XMLHttpRequest();\n"
                                "xmlHttpRequest.userId = UserId;\n"},
                {"web/page.html", "<div data-user-id-hash=\"1\" id=\"user_id\">mbed TLS</div>\n"}};
    }

    static QMap<QString, QByteArray> after()
    {
        return {
            {"src/tls.c", "#include \"wolfssl/ssl.h\"\n"
                          "#ifdef WOLFSSL_SSL_H\n"
                          "static wolfSSL_context ctx; /* WolfSSL, wolf-ssl */\n"
                          "int n = user-id; int account_id = getUserID(accountId);\n"
                          "#endif\n"},
            {"app/server.py", "class WEBHost:\n"
                              "    def __init__(self, account_id):\n"
                              "        self.web_host = WebHost(ACCOUNT_ID, accountID)\n"},
            {"web/page.js", "const req = new JSONFetch();\n"
                            "jsonFetch.accountId = AccountId;\n"},
            {"web/page.html", "<div data-user-id-hash=\"1\" id=\"account_id\">mbed TLS</div>\n"}};
    }
};
