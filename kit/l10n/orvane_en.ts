<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="es_ES">
<context>
    <name>Orvane</name>
    <message>
        <source>Esperando un fotograma clave</source>
        <translation>Waiting for a keyframe</translation>
    </message>
    <message>
        <source>Falta el permiso de Grabación de pantalla</source>
        <translation>Screen Recording permission is missing</translation>
    </message>
    <message>
        <source>No se encontró la pantalla</source>
        <translation>Display not found</translation>
    </message>
    <message>
        <source>No se pudo capturar la pantalla del otro equipo</source>
        <translation>The other computer&apos;s screen could not be captured</translation>
    </message>
    <message>
        <source>Pantalla %d</source>
        <translation>Display %d</translation>
    </message>
    <message>
        <source>Preparando…</source>
        <translation>Preparing…</translation>
    </message>
    <message>
        <source>Pidiendo acceso…</source>
        <translation>Requesting access…</translation>
    </message>
    <message>
        <source>Conectando…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>Esperando a que acepten la conexión…</source>
        <translation>Waiting for the connection to be accepted…</translation>
    </message>
    <message>
        <source>Sesión cerrada</source>
        <translation>Session closed</translation>
    </message>
    <message>
        <source>Este Mac aún no tiene ID; espera unos segundos</source>
        <translation>This computer has no ID yet; wait a few seconds</translation>
    </message>
    <message>
        <source>Actualiza Orvane para conectarte</source>
        <translation>Update Orvane to connect</translation>
    </message>
    <message>
        <source>No se ha podido volver a conectar con el otro equipo. Comprueba que esté encendido y conectado a internet.</source>
        <translation>Could not reconnect to the other computer. Check that it is on and connected to the internet.</translation>
    </message>
    <message>
        <source>Enviado a Descargas › Orvane del otro equipo</source>
        <translation>Sent to Downloads › Orvane on the other computer</translation>
    </message>
    <message>
        <source>%d archivos enviados a Descargas › Orvane del otro equipo</source>
        <translation>%d files sent to Downloads › Orvane on the other computer</translation>
    </message>
    <message>
        <source>%d de %d archivos enviados. %@</source>
        <translation>%d of %d files sent. %@</translation>
    </message>
    <message>
        <source>«%@» descargado en Descargas › Orvane</source>
        <translation>“%@” downloaded to Downloads › Orvane</translation>
    </message>
    <message>
        <source>%d archivos descargados en Descargas › Orvane</source>
        <translation>%d files downloaded to Downloads › Orvane</translation>
    </message>
    <message>
        <source>%d de %d archivos descargados. %@</source>
        <translation>%d of %d files downloaded. %@</translation>
    </message>
    <message>
        <source>No se ha podido activar el sonido</source>
        <translation>Could not turn on the sound</translation>
    </message>
</context>
</TS>
