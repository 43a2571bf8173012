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
        <source>Alguien</source>
        <translation>Someone</translation>
    </message>
    <message>
        <source>Ese equipo aún no ha dado a Orvane el permiso de Grabación de pantalla</source>
        <translation>That computer has not given Orvane the Screen Recording permission yet</translation>
    </message>
    <message>
        <source>Ese equipo está atendiendo otra solicitud de conexión</source>
        <translation>That computer is answering another connection request</translation>
    </message>
    <message>
        <source>Este sistema no guarda permisos de privacidad: no hay nada que reparar</source>
        <translation>This system keeps no privacy permissions: there is nothing to repair</translation>
    </message>
    <message>
        <source>La otra persona ha rechazado la conexión</source>
        <translation>The other person declined the connection</translation>
    </message>
    <message>
        <source>Reconectando…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message>
        <source>Sin conexión con el servidor</source>
        <translation>No connection to the server</translation>
    </message>
</context>
</TS>
