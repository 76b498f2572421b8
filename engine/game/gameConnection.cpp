#include "game/gameConnection.h"

GameConnection *GameConnection::smConnectionToServer = nullptr;

GameConnection::~GameConnection()
{
  if (smConnectionToServer == this)
    smConnectionToServer = nullptr;
}
