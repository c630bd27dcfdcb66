#include "ZorvelmailApp.h"
#include "web/MailScheme.h"

int main(int argc, char **argv)
{
    registerMailScheme();
    ZorvelmailApp app(argc, argv);
    return app.run();
}
