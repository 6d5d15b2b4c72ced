/*
 * Puts a command-line connection into the frame's connect controls and presses the matching
 * button. The connect then runs through the same handlers as a click by the user.
 */
#include "app/HxuStartConnection.h"

#include "app/HxuCommandLine.h"
#include "channels/HxuComPort.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpStandard.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

void OpenStartConnection(TFraSertavo *Frame, const TStartConnection &Connection)
{
    switch (Connection.Kind) {
    case TStartConnection::skNone:
        return;
    case TStartConnection::skSerial:
        Frame->CmbComPort->setEditText(Connection.Device);
        Frame->CmbBaudRate->setEditText(QString::number(Connection.BaudRate));
        // findText returns -1 for a value the list lacks, and setCurrentIndex(-1) then clears the
        // selection instead of keeping the last one.
        Frame->CmbBits->setCurrentIndex(Frame->CmbBits->findText(QString::number(Connection.DataBits)));
        // Parity and stop bits are found by the enum value stored as item data, so the lists'
        // display texts need not read "N" or "1.5".
        Frame->CmbParity->setCurrentIndex(Frame->CmbParity->findData(int(StrToParity(Connection.Parity))));
        Frame->CmbStopBits->setCurrentIndex(
            Frame->CmbStopBits->findData(int(StrToStopBits(Connection.StopBits))));
        // The command line names no flow control: the port opens without any, as documented,
        // whatever the window used last.
        Frame->CmbFlow->setCurrentIndex(Frame->CmbFlow->findData(int(TComPort::fcNone)));
        // The fields are set first and the button is clicked after them, so the connect handler
        // reads the new values.
        Frame->BtnConnect->click();
        return;
    case TStartConnection::skTcp:
        Frame->EdtHost->setText(Connection.Host);
        Frame->EdtPort->SetAsInteger(Connection.Port);
        Frame->BtnConnectTcp->click();
        return;
    case TStartConnection::skUdp:
        Frame->EdtUdpHost->setText(Connection.Host);
        Frame->EdtUdpPort->SetAsInteger(Connection.Port);
        Frame->BtnConnectUdp->click();
        return;
    case TStartConnection::skRfc2217:
        // The window has no panel for a serial port of a terminal server.
        qWarning("sertavo: the window cannot open an RFC 2217 connection; --rfc2217 is not opened");
        return;
    }
}
